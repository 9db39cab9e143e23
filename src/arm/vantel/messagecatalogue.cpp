/*
 * Holds the fixed table of message box contents and turns a message id into an InfoMessage.
 * buildInfoMessage() looks up a row by its index and passes on the untranslated source text, with
 * placeholders such as %1 still open. formatInfoMessage() then works on a copy: it translates the
 * body text and afterwards fills in the arguments. The order matters, because translations are
 * found by the unfilled source text. Titles and headlines leave here untranslated. The table is
 * constant and neither function keeps state between calls.
 */
#include "vantel/messagecatalogue.h"

#include <QCoreApplication>

namespace nivra_ui {

namespace {

// One message box as plain constant data. The strings are UTF-8 literals that live as long as the
// program, so the pointers need no owner. QT_TRANSLATE_NOOP only marks them for the translation
// tools under the "MessageBox" context and leaves the source string in place; the lookup happens
// at run time.
struct Entry
{
    // Must equal the row's position, because rows are found by index and this number is what the
    // finished message carries. If rows 5 and 6 were swapped, a request for 5 would give a box
    // with the text and the id of 6.
    int id;
    const char* title; // null: the logger screens' details title
    // Goes into the message as source text; formatInfoMessage() does not touch it, so placeholders
    // here would stay unfilled.
    const char* headline;
    // May hold numbered placeholders for formatInfoMessage(), up to %3 in rows 24 and 25. Its
    // wording is also the key for the translation, so changing even a space or a line break here
    // loses the existing translation until the catalogues are updated to match.
    const char* text;
    // Passed on unchanged to InfoMessage; the rows use 0 to 2. It belongs to the same set of
    // values as InfoView::KIND_INFO, which the fallback message uses.
    int kind;
    // Also passed on unchanged, with values from 0 to 6 in the rows. The fallback takes
    // InfoView::BUTTONS_CLOSE from the same set.
    int buttons;
};

// The ids are part of the system's interface: other programs ask for boxes
// by number. Row i holds id i.
const Entry CATALOGUE[] = {
    {0, QT_TRANSLATE_NOOP("MessageBox", "Configuration"),
     QT_TRANSLATE_NOOP("MessageBox", "Changing the measurement configuration not possible"),
     QT_TRANSLATE_NOOP("MessageBox", "Stop logging session before changing the measurement configuration."), 0, 2},
    {1, QT_TRANSLATE_NOOP("MessageBox", "Logging"), QT_TRANSLATE_NOOP("MessageBox", "Current sensor has changed"),
     QT_TRANSLATE_NOOP("MessageBox", "Changing a current sensor during an active logging session is not "
                                     "allowed.\n\nThe logging session has been terminated."),
     1, 2},
    {2, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Nominal voltage too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1V."), 0, 2},
    {3, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Nominal voltage too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1V."), 0, 2},
    {4, QT_TRANSLATE_NOOP("MessageBox", "Configuration"),
     QT_TRANSLATE_NOOP("MessageBox", "Current range is set to AUTO"),
     QT_TRANSLATE_NOOP(
         "MessageBox",
         "The current range changed to AUTO because different types of probes or no probes are connected."),
     0, 2},
    {5, QT_TRANSLATE_NOOP("MessageBox", "Configuration"),
     QT_TRANSLATE_NOOP("MessageBox", "Current sensor disconnected"),
     QT_TRANSLATE_NOOP("MessageBox", "Please reconnect it on the same input.\nCaution: The logging session terminates "
                                     "when a different sensor will be used on this input."),
     1, 2},
    {6, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Voltage ratio is too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1."), 0, 2},
    {7, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Voltage ratio is too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1."), 0, 2},
    {8, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Current ratio is too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1."), 0, 2},
    {9, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Current ratio is too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1."), 0, 2},
    {10, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Resistor value is too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1."), 0, 2},
    {11, QT_TRANSLATE_NOOP("MessageBox", "Configuration"),
     QT_TRANSLATE_NOOP("MessageBox", "Resistor value is too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1."), 0, 2},
    {12, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Gain is too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1."), 0, 2},
    {13, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Gain is too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1."), 0, 2},
    {14, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Offset is too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1."), 0, 2},
    {15, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Offset is too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1."), 0, 2},
    {16, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Minimum value is too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1."), 0, 2},
    {17, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Minimum value is too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1."), 0, 2},
    {18, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Maximum value is too low"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≥ %1."), 0, 2},
    {19, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Maximum value is too high"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number ≤ %1."), 0, 2},
    {20, QT_TRANSLATE_NOOP("MessageBox", "Configuration"), QT_TRANSLATE_NOOP("MessageBox", "Gain is not valid"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number <> %1."), 0, 2},
    {21, QT_TRANSLATE_NOOP("MessageBox", "Configuration"),
     QT_TRANSLATE_NOOP("MessageBox", "Maximum and Minimum values are equal"),
     QT_TRANSLATE_NOOP("MessageBox", "Enter a number <> %1."), 0, 2},
    {22, nullptr, QT_TRANSLATE_NOOP("MessageBox", "Session already exists"),
     QT_TRANSLATE_NOOP("MessageBox", "Filename is already in use.\n\nEnter a different name."), 0, 2},
    {23, nullptr, QT_TRANSLATE_NOOP("MessageBox", "Session filename is not valid"),
     QT_TRANSLATE_NOOP("MessageBox",
                       "Enter a non-empty filename that has up to 31\nof the following characters:\na..z, A..Z, 0..9 "
                       "(alphanumerical characters)\n' '(space), '.'(dot), '_'(underscore) and '-'(minus)."),
     0, 2},
    {24, QT_TRANSLATE_NOOP("MessageBox", "Logger"), QT_TRANSLATE_NOOP("MessageBox", "Not enough memory"),
     QT_TRANSLATE_NOOP("MessageBox", "There is not enough memory to store a logging session with a duration of %1 and "
                                     "an averaging interval of %2.\n\nConfirm to change the duration to %3."),
     0, 4},
    {25, QT_TRANSLATE_NOOP("MessageBox", "Logger"), QT_TRANSLATE_NOOP("MessageBox", "Not enough memory"),
     QT_TRANSLATE_NOOP("MessageBox", "There is not enough memory to store a logging session with a duration of %1 and "
                                     "an averaging interval of %2.\n\nConfirm to change the averaging interval to %3."),
     0, 4},
    {26, QT_TRANSLATE_NOOP("MessageBox", "Logger"), QT_TRANSLATE_NOOP("MessageBox", "Cannot start session"),
     QT_TRANSLATE_NOOP("MessageBox", "The duration (%1) is too short for the configured average calculation interval "
                                     "of %2 and demand interval of %3."),
     0, 2},
    {27, QT_TRANSLATE_NOOP("MessageBox", "Logger"), QT_TRANSLATE_NOOP("MessageBox", "Not enough memory"),
     QT_TRANSLATE_NOOP("MessageBox", "There is not enough memory to store a logging session with a duration of "
                                     "%1.\n\nConfirm to start the logging session with a duration of %2 instead."),
     0, 4},
    {28, QT_TRANSLATE_NOOP("MessageBox", "Logger"), QT_TRANSLATE_NOOP("MessageBox", "Start time invalid"),
     QT_TRANSLATE_NOOP("MessageBox", "The start time (%1) of the logging session has already passed."), 0, 2},
    {29, QT_TRANSLATE_NOOP("MessageBox", "Logger"), QT_TRANSLATE_NOOP("MessageBox", "End time invalid"),
     QT_TRANSLATE_NOOP("MessageBox", "The end time (%1) of the logging session is before the start time."), 0, 2},
    {30, QT_TRANSLATE_NOOP("MessageBox", "Delete data"),
     QT_TRANSLATE_NOOP("MessageBox", "Reset to factory defaults deletes all user data"),
     QT_TRANSLATE_NOOP(
         "MessageBox",
         "Confirm to irreversibly delete all user data (logging sessions, screenshots, instrument settings)."),
     1, 4},
    {31, QT_TRANSLATE_NOOP("MessageBox", "Delete Data"), QT_TRANSLATE_NOOP("MessageBox", "Deleting a logging session"),
     QT_TRANSLATE_NOOP("MessageBox", "Confirm to irreversibly delete the logging session."), 1, 4},
    {32, QT_TRANSLATE_NOOP("MessageBox", "Delete Data"),
     QT_TRANSLATE_NOOP("MessageBox", "Deleting all logging sessions"),
     QT_TRANSLATE_NOOP("MessageBox", "Confirm to irreversibly delete all logging sessions."), 1, 4},
    {33, QT_TRANSLATE_NOOP("MessageBox", "Delete Data"), QT_TRANSLATE_NOOP("MessageBox", "Deleting a screenshot"),
     QT_TRANSLATE_NOOP("MessageBox", "Confirm to irreversibly delete the screenshot."), 1, 4},
    {34, QT_TRANSLATE_NOOP("MessageBox", "Delete Data"), QT_TRANSLATE_NOOP("MessageBox", "Deleting all screenshots"),
     QT_TRANSLATE_NOOP("MessageBox", "Confirm to irreversibly delete all screenshots."), 1, 4},
    {35, QT_TRANSLATE_NOOP("MessageBox", "Delete Data"),
     QT_TRANSLATE_NOOP("MessageBox", "Deleting all but active logging sessions"),
     QT_TRANSLATE_NOOP("MessageBox", "Confirm to irreversibly delete all logging sessions except the active one."), 1,
     4},
    {36, QT_TRANSLATE_NOOP("MessageBox", "Delete Data"), QT_TRANSLATE_NOOP("MessageBox", "Deleting active session"),
     QT_TRANSLATE_NOOP("MessageBox", "You cannot delete an active logging session."), 0, 1},
    {37, QT_TRANSLATE_NOOP("MessageBox", "Logging Session"),
     QT_TRANSLATE_NOOP("MessageBox", "Stopping active logging sessions"),
     QT_TRANSLATE_NOOP("MessageBox", "Confirm to stop active logging session."), 1, 4},
    {38, "", QT_TRANSLATE_NOOP("MessageBox", "Action not allowed"),
     QT_TRANSLATE_NOOP("MessageBox", "Stop the logging session before you do this action."), 0, 2},
    {39, QT_TRANSLATE_NOOP("MessageBox", "Logging Session"),
     QT_TRANSLATE_NOOP("MessageBox", "View active logging session only"),
     QT_TRANSLATE_NOOP("MessageBox",
                       "When a logging session is active, it is not possible to view a completed session."),
     0, 1},
    {40, QT_TRANSLATE_NOOP("MessageBox", "USB Transfer"),
     QT_TRANSLATE_NOOP("MessageBox", "No data is available to transfer"),
     QT_TRANSLATE_NOOP("MessageBox",
                       "No logging sessions or screenshots are stored on this device to copy to the USB flash "
                       "drive.\n\nNew firmware is not found on this USB flash drive for a firmware update."),
     0, 2},
    {41, QT_TRANSLATE_NOOP("MessageBox", "USB Transfer"),
     QT_TRANSLATE_NOOP("MessageBox", "Unable to use attached USB flash drive."),
     QT_TRANSLATE_NOOP(
         "MessageBox",
         "Make sure USB flash drive is connected to the Logger and formatted with FAT or FAT32 file system."),
     2, 2},
    {42, QT_TRANSLATE_NOOP("MessageBox", "USB Transfer"),
     QT_TRANSLATE_NOOP("MessageBox", "Failure copying data to USB flash drive"),
     QT_TRANSLATE_NOOP("MessageBox", "Failed to copy data to USB flash drive. Possible reasons:\n• Not enough drive "
                                     "space.\n• USB flash drive unplugged prematurely."),
     2, 2},
    {43, QT_TRANSLATE_NOOP("MessageBox", "Firmware Update"),
     QT_TRANSLATE_NOOP("MessageBox", "Do you want to update the firmware?"),
     QT_TRANSLATE_NOOP(
         "MessageBox",
         "Installed version:\t%1\nNew version:      \t%2\n\nCaution:\n• Power the logger from mains recommended.\n• Do "
         "not remove the USB flash drive during update.\n• Do not power-off the device during update."),
     0, 5},
    {44, QT_TRANSLATE_NOOP("MessageBox", "Firmware Update"), QT_TRANSLATE_NOOP("MessageBox", "Battery low"),
     QT_TRANSLATE_NOOP(
         "MessageBox",
         "Battery charge level is too low to proceed with firmware update.\n\nConnect the Logger to mains."),
     1, 3},
    {45, QT_TRANSLATE_NOOP("MessageBox", "Firmware Update"),
     QT_TRANSLATE_NOOP("MessageBox", "Data will be deleted when firmware is updated"),
     QT_TRANSLATE_NOOP("MessageBox", "During firmware update to version %1 following item(s) will be deleted:\n%2\nBe "
                                     "sure to download all important data from the Logger before continuing."),
     1, 4},
    {46, QT_TRANSLATE_NOOP("MessageBox", "Firmware Update"),
     QT_TRANSLATE_NOOP("MessageBox", "Firmware update package problem detected"),
     QT_TRANSLATE_NOOP("MessageBox", "A Problem related to firmware update package occured.\nReason: %1."), 2, 2},
    {47, QT_TRANSLATE_NOOP("MessageBox", "Firmware Update"),
     QT_TRANSLATE_NOOP("MessageBox", "Preparing for firmware update."),
     QT_TRANSLATE_NOOP("MessageBox", "Firmware update starts in a few seconds."), 0, 0},
    {48, QT_TRANSLATE_NOOP("MessageBox", "Power Off"),
     QT_TRANSLATE_NOOP("MessageBox", "The logging session will be terminated"),
     QT_TRANSLATE_NOOP("MessageBox", "Switching off the device terminates the active logging session."), 1, 6},
    {49, QT_TRANSLATE_NOOP("MessageBox", "Memory full"), QT_TRANSLATE_NOOP("MessageBox", "Memory is full"),
     QT_TRANSLATE_NOOP("MessageBox", "Memory is full. Active logging session was stopped."), 0, 1},
    {50, QT_TRANSLATE_NOOP("MessageBox", "Memory full"), QT_TRANSLATE_NOOP("MessageBox", "Memory is full"),
     QT_TRANSLATE_NOOP("MessageBox", "Memory is full. Logging session can not be started."), 0, 1},
    {51, QT_TRANSLATE_NOOP("MessageBox", "Memory full"), QT_TRANSLATE_NOOP("MessageBox", "Screenshot was not saved"),
     QT_TRANSLATE_NOOP("MessageBox", "There is not enough memory to save the screenshot."), 0, 1},
    {52, QT_TRANSLATE_NOOP("MessageBox", "Power"), QT_TRANSLATE_NOOP("MessageBox", "No power values available"),
     QT_TRANSLATE_NOOP("MessageBox", "In a load study without nominal voltage no power values are available."), 0, 2},
    {53, QT_TRANSLATE_NOOP("MessageBox", "Internal error"),
     QT_TRANSLATE_NOOP("MessageBox", "An internal error occurred"),
     QT_TRANSLATE_NOOP(
         "MessageBox",
         "The measurement values are unreliable.\nPower off the instrument, remove the battery for 5 minutes and try "
         "it again.\nIf this does not solve the problem, contact your nearest authorized Tarvo service center."),
     2, 2},
    {54, QT_TRANSLATE_NOOP("MessageBox", "Date/Time"), QT_TRANSLATE_NOOP("MessageBox", "Date and time are invalid"),
     QT_TRANSLATE_NOOP("MessageBox", "Check the date/time settings of the Logger."), 2, 2},
    {55, QT_TRANSLATE_NOOP("MessageBox", "Battery"), QT_TRANSLATE_NOOP("MessageBox", "Unable to detect Battery"),
     QT_TRANSLATE_NOOP("MessageBox", "Make sure the battery is installed.\nOperating the device without battery can "
                                     "cause loss of data, or even damage to the device."),
     2, 2},
    {56, QT_TRANSLATE_NOOP("MessageBox", "Battery Status"), QT_TRANSLATE_NOOP("MessageBox", "Battery low"),
     QT_TRANSLATE_NOOP("MessageBox", "Connect the Logger to mains."), 2, 2},
    {57, QT_TRANSLATE_NOOP("MessageBox", "Uuups"), QT_TRANSLATE_NOOP("MessageBox", "Unexpected error"),
     QT_TRANSLATE_NOOP("MessageBox", "An unexpected error occurred."), 0, 2},
};

// Counted from the array itself, so an added row is reachable without changing a number. The cast
// to int lets the range check compare signed values, where a negative id stays negative.
constexpr int CATALOGUE_SIZE = static_cast<int>(sizeof CATALOGUE / sizeof CATALOGUE[0]);
// Ties the table to the ids in InfoView: the last row is 57, so there must be 58 rows. A row added
// or removed without moving UNEXPECTED_ERROR_ID stops the build. The check sees only the count,
// not the order of the rows or the ids written in them.
static_assert(CATALOGUE_SIZE == InfoView::UNEXPECTED_ERROR_ID + 1, "one row per id");

// Decodes explicitly as UTF-8 because several rows hold characters outside ASCII, such as the sign
// in "Enter a number ≥ %1V.", which takes three bytes but becomes one QString character. A null
// pointer gives a null QString.
QString text(const char* source)
{
    return source ? QString::fromUtf8(source) : QString();
}

// The logger screens' title with their details page, as their headers
// show it.
QString loggerDetailsTitle()
{
    // Gives "Logger: Details", used for rows 22 and 23, whose title is null. Both parts are fixed
    // strings that do not pass through translation.
    return QStringLiteral("%1: %2").arg(QStringLiteral("Logger"), QStringLiteral("Details"));
}

} // namespace

// Gives a complete message for whatever number it gets, so callers need not check the id first.
// The body may still contain open placeholders; a message whose row has them has to go through
// formatInfoMessage() before its text is fit to show.
InfoMessage buildInfoMessage(InfoView::MESSAGE id)
{
    const int index = static_cast<int>(id);
    // An enum value can hold a number without a row, and both ends need the test: -1 would read
    // before the table and 58 past its end. Such an id gives a message with the number 57 but null
    // title, headline and text; the texts of row 57 are not used. Id 57 itself passes the test and
    // gets its row.
    if (index < 0 || index >= CATALOGUE_SIZE)
        return InfoMessage(InfoView::UNEXPECTED_ERROR_ID, nullptr, nullptr, nullptr, InfoView::KIND_INFO,
                           InfoView::BUTTONS_CLOSE);
    const Entry& entry = CATALOGUE[index];
    // Only the title has a substitute for null. For id 22 the result has the title "Logger:
    // Details", the headline "Session already exists", and the kind 0 and buttons 2 from the row.
    return InfoMessage(entry.id, entry.title ? text(entry.title) : loggerDetailsTitle(), text(entry.headline),
                       text(entry.text), entry.kind, entry.buttons);
}

// Meant for a message whose text is still the source text from the table, and to be called once
// for it. A second call on the result would look up the filled text, find no translation and have
// no placeholders left for new arguments. An empty list is fine for rows without placeholders,
// since the text is still translated.
InfoMessage formatInfoMessage(const InfoMessage& message, const QStringList& args)
{
    // Works on a copy, so the same built message can be formatted again with other arguments; id,
    // title, headline, kind and buttons carry over.
    InfoMessage result(message);
    // Cleared in the result whatever the given message had; the original keeps its value.
    result.emulated = false;
    // Looks the text up by its UTF-8 bytes and the context name, and both must match what
    // QT_TRANSLATE_NOOP marked; without a translation the source text comes back. Because this
    // comes before the filling, a translation may put %2 ahead of %1 and still get the right
    // values.
    QString filled = QCoreApplication::translate("MessageBox", message.text.toUtf8().constData());
    // Each argument takes the lowest placeholder still open, as arg() does.
    for (const QString& arg : args)
        filled = filled.arg(arg);
    // For row 2 the argument "100" gives "Enter a number ≥ 100V." Arguments go in order: row 24
    // takes the duration, the averaging interval and the new duration. With too few, the higher
    // placeholders stay visible; an extra one changes nothing and makes Qt print a warning. An
    // argument must not contain something like %1 itself, because the next pass would fill it.
    result.text = filled;
    return result;
}

} // namespace nivra_ui
