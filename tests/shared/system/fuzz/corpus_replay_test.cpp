// Replays the stored fuzz corpus through the entry points as a regression
// test of the normal build.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzCorpus, ConfigurationFile)
{
    const QDir corpus(QStringLiteral(NIVRA_SOURCE_DIR "/tests/shared/system/fuzz/corpus/configurationfile"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = file.readAll();
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<size_t>(data.size())),
                  0)
            << name.toStdString();
    }
}
