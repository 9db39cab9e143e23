// The message catalogue: the entries by id, the default for unknown ids,
// and filling the placeholders.
#include "vantel/messagecatalogue.h"

#include <gtest/gtest.h>

using nivra_ui::InfoMessage;
using nivra_ui::InfoView;

// Runs a table of ids through buildInfoMessage() and compares every field. Ids are plain ints cast
// to the enumeration, so that values without an entry, such as -1, can be passed too.
TEST(MessageCatalogue, EntriesByIdAndTheDefault)
{
    // Rows 58 and -1 expect empty texts and a close button, unlike the real entry 57, which has
    // texts and a confirm button. Row 2 still holds %1, since building a message does not fill
    // placeholders.
    const struct
    {
        int id;
        const char* title;
        const char* headline;
        const char* text;
        int kind;
        int buttons;
    } cases[] = {
        {57, "Uuups", "Unexpected error", "An unexpected error occurred.", 0, InfoView::BUTTONS_CONFIRM},
        {58, "", "", "", 0, InfoView::BUTTONS_CLOSE},
        {-1, "", "", "", 0, InfoView::BUTTONS_CLOSE},
        {22, "Logger: Details", "Session already exists", "Filename is already in use.\n\nEnter a different name.", 0,
         InfoView::BUTTONS_CONFIRM},
        {38, "", "Action not allowed", "Stop the logging session before you do this action.", 0,
         InfoView::BUTTONS_CONFIRM},
        {48, "Power Off", "The logging session will be terminated",
         "Switching off the device terminates the active logging session.", 1, InfoView::BUTTONS_CANCEL_POWER_OFF},
        {2, "Configuration", "Nominal voltage too low", "Enter a number ≥ %1V.", 0, InfoView::BUTTONS_CONFIRM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const InfoMessage message = nivra_ui::buildInfoMessage(static_cast<InfoView::MESSAGE>(c.id));
        // The default message reports id 57 whatever was asked for: 58 and -1 both give 57, while
        // 22 stays 22.
        EXPECT_EQ(c.id == 58 || c.id == -1 ? 57 : c.id, message.id);
        // The expected texts are decoded as UTF-8 because one of them contains the sign ≥.
        EXPECT_EQ(QString::fromUtf8(c.title), message.title);
        EXPECT_EQ(QString::fromUtf8(c.headline), message.headline);
        EXPECT_EQ(QString::fromUtf8(c.text), message.text);
        EXPECT_EQ(c.kind, message.kind);
        EXPECT_EQ(c.buttons, message.buttons);
        EXPECT_FALSE(message.emulated);
    }
}

TEST(MessageCatalogue, ArgumentsFillThePlaceholdersInListOrder)
{
    InfoMessage update = nivra_ui::buildInfoMessage(InfoView::MESSAGE_FIRMWARE_UPDATE);
    // Set by hand so that the last check of this block means something: formatting must return a
    // message with the flag cleared, not copy it.
    update.emulated = true;
    const InfoMessage filled = nivra_ui::formatInfoMessage(update, {QStringLiteral("1.2"), QStringLiteral("1.3")});
    const QStringList lines = filled.text.split(QLatin1Char('\n'));
    // The first argument ends the first line and the second argument the second, each after a tab;
    // swapped arguments would fail both checks.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t1.2"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t1.3"))) << lines[1].toStdString();
    EXPECT_EQ(update.title, filled.title);
    EXPECT_FALSE(filled.emulated);

    // Too few leave the rest visible.
    const InfoMessage duration = nivra_ui::formatInfoMessage(
        nivra_ui::buildInfoMessage(InfoView::MESSAGE_SESSION_CONFIG_DURATION_TOO_SHORT), {QStringLiteral("%3")});
    // The single argument looks like a placeholder itself. It takes the place of %1 and stays in
    // the text literally as "(%3)".
    EXPECT_TRUE(duration.text.startsWith(QStringLiteral("The duration (%3) is too short")));
    // The template's own %2 and %3 had no argument and remain as they are.
    EXPECT_TRUE(duration.text.contains(QStringLiteral("interval of %2 and demand interval of %3.")));
}
