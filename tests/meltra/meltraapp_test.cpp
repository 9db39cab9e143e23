/*
 * Checks that constructing the application creates the configuration directory below a fresh test
 * root and leaves probe emulation off.
 */
#include "meltra/meltraapp.h"

#include "nivra/common.h"
#include "support/temproot.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(MeltraApp, CreatesTheConfigurationDirectoryAndStartsWithoutProbeEmulation)
{
    nivra_test::TempRoot root;
    // Without this, a directory that was already there would satisfy the later check.
    ASSERT_FALSE(QDir(root(nivra::Common::CONFIG_DIR)).exists());
    int argc = 1;
    char name[] = "meltra";
    char* argv[] = {name, nullptr};
    meltra::MeltraApp app(argc, argv);
    EXPECT_TRUE(QDir(root(nivra::Common::CONFIG_DIR)).exists());
    EXPECT_FALSE(app.probeEmulation().isActive());
}
