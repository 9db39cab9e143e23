#pragma once

#include "shared/initsingleton.h"
#include "vantel/baseview.h"
#include "vantel/infomessage.h"
#include "vantel/viewform.h"

namespace nivra_ui {

class InfoView;
typedef shared::InitSingletonT<InfoView> BASE_InitSingletonT_OF_InfoView;

// The message box: one catalogue entry in the look of every view, its
// title in the header, an icon, headline and text, and the entry's soft
// keys. Modal boxes are local views run through the main window's modal
// loop; queued (modeless) ones are shown one at a time by the singleton
// in the main window's message mode.
class InfoView : public BaseView, public BASE_InitSingletonT_OF_InfoView
{
    Q_OBJECT

public:
    // The catalogue's ids; other programs ask for boxes by these numbers.
    enum MESSAGE {
        MESSAGE_MEAS_CONFIG_DURING_ACTIVE_SESSION = 0,
        MESSAGE_MEAS_CONFIG_PROBE_DIFFERENT_ABORT_SESSION = 1,
        MESSAGE_MEAS_CONFIG_NOMINAL_VOLTAGE_TOO_LOW = 2,
        MESSAGE_MEAS_CONFIG_NOMINAL_VOLTAGE_TOO_HIGH = 3,
        MESSAGE_MEAS_CONFIG_CURRENT_RANGE_TO_AUTO = 4,
        MESSAGE_MEAS_CONFIG_PROBE_DISCONNECTED = 5,
        MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_LOW = 6,
        MESSAGE_MEAS_CONFIG_VOLTAGE_RATIO_TOO_HIGH = 7,
        MESSAGE_MEAS_CONFIG_CURRENT_RATIO_TOO_LOW = 8,
        MESSAGE_MEAS_CONFIG_CURRENT_RATIO_TOO_HIGH = 9,
        MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_LOW = 10,
        MESSAGE_INTRUMENT_CONFIG_AUX_RESISTOR_TOO_HIGH = 11,
        MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_TOO_LOW = 12,
        MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_TOO_HIGH = 13,
        MESSAGE_INTRUMENT_CONFIG_AUX_OFFSET_TOO_LOW = 14,
        MESSAGE_INTRUMENT_CONFIG_AUX_OFFSET_TOO_HIGH = 15,
        MESSAGE_INTRUMENT_CONFIG_AUX_LOW_VALUE_TOO_LOW = 16,
        MESSAGE_INTRUMENT_CONFIG_AUX_LOW_VALUE_TOO_HIGH = 17,
        MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_VALUE_TOO_LOW = 18,
        MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_VALUE_TOO_HIGH = 19,
        MESSAGE_INTRUMENT_CONFIG_AUX_GAIN_IS_NOT_VALID = 20,
        MESSAGE_INTRUMENT_CONFIG_AUX_HIGH_LOW_VALUE_EQUAL = 21,
        MESSAGE_SESSION_CONFIG_SESSION_EXISTS = 22,
        MESSAGE_SESSION_CONFIG_FILENAME_NOT_VALID = 23,
        MESSAGE_SESSION_CONFIG_SELECTED_AVERAGE_INTERVAL_TOO_SHORT = 24,
        MESSAGE_SESSION_CONFIG_SELECTED_DURATION_TOO_LONG = 25,
        MESSAGE_SESSION_CONFIG_DURATION_TOO_SHORT = 26,
        MESSAGE_SESSION_CONFIG_DURATION_TOO_LONG = 27,
        MESSAGE_SESSION_CONFIG_START_TIME_ELAPSED = 28,
        MESSAGE_SESSION_CONFIG_END_TIME_NOT_VALID = 29,
        MESSAGE_RESET_TO_FACTORY_DEFAULTS = 30,
        MESSAGE_DELETE_LOGGING_SESSION = 31,
        MESSAGE_DELETE_ALL_LOGGING_SESSIONS = 32,
        MESSAGE_DELETE_SELECTED_SCREENSHOT = 33,
        MESSAGE_DELETE_ALL_SCREENSHOTS = 34,
        MESSAGE_DELETE_ALL_BUT_ACTIVE_LOGGING_SESSIONS = 35,
        MESSAGE_DELETE_ACTIVE_SESSION = 36,
        MESSAGE_STOPPING_ACTIVE_SESSION = 37,
        MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION = 38,
        MESSAGE_VIEW_ONLY_ACTIVE_LOGGING_SESSION_INFO = 39,
        MESSAGE_NO_USB_ACTION_AVAILABLE = 40,
        MESSAGE_USB_STORAGE_NOT_MOUNTABLE = 41,
        MESSAGE_USB_STORAGE_COPYING_FAILURE = 42,
        MESSAGE_FIRMWARE_UPDATE = 43,
        MESSAGE_CONNECT_TO_MAINS = 44,
        MESSAGE_DATA_WILL_BE_DELETED = 45,
        MESSAGE_FIRMWARE_UPDATE_FAILURE = 46,
        MESSAGE_PREPARING_FOR_FIRMWARE_UPDATE = 47,
        MESSAGE_POWER_OFF_DURING_ACTIVE_LOGGING_SESSION = 48,
        MESSAGE_DISK_FULL_SESSION_STOPPED = 49,
        MESSAGE_DISK_FULL_SESSION_NOT_STARTED = 50,
        MESSAGE_SCREENSHOT_NOT_SAVED = 51,
        MESSAGE_NO_POWER_VALUES_AVAILABLE = 52,
        MESSAGE_INTERNAL_ERROR = 53,
        MESSAGE_DSP_DATE_TIME_IS_INVALID = 54,
        MESSAGE_BATTERY_NOT_DETECTED = 55,
        MESSAGE_BATTERY_LOW = 56,
    };
    // The id of the unexpected-error entry, which has no name.
    static constexpr int UNEXPECTED_ERROR_ID = 57;

    enum KIND { KIND_INFO = 0, KIND_CAUTION = 1, KIND_WARNING = 2 };
    enum BUTTONS {
        BUTTONS_NONE = 0,
        BUTTONS_CLOSE = 1,
        BUTTONS_CONFIRM = 2,
        BUTTONS_CANCEL = 3,
        BUTTONS_CANCEL_CONFIRM = 4,
        BUTTONS_NO_YES = 5,
        BUTTONS_CANCEL_POWER_OFF = 6,
    };

    // The singleton, for queued messages; its parent is the main window.
    InfoView();
    // One modal message.
    InfoView(QWidget* parent, int id, const QString& title, const QString& headline, const QString& text, int kind,
             int buttons);
    ~InfoView() override;

    void setMessage(int kind, const QString& title, const QString& headline, const QString& text);
    void setIcon(int kind);
    void setButtons(int buttons);
    // Loads a queued message into the singleton before it opens, modeless.
    void showQueuedMessage(const InfoMessage& message);

    int getMessageId() const { return m_messageId; }
    int getButtons() const { return m_buttons; }
    bool isEmulated() const { return m_emulated; }
    QString getText() const;
    const ViewForm& form() const { return m_form; }

    // True when the user accepted the box.
    static bool execMessage(const InfoMessage& message);
    static void queueMessage(const InfoMessage& message);
    static void showEmulatedMessage(const InfoMessage& message);
    static void closeMessage(InfoView::MESSAGE id);

public slots:
    void rejectModeless();
    void acceptModeless();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void retranslateUi();
    void setSoftKeyAction(int key, QAbstractButton* button, const QString& text, bool accept);

    ViewForm m_form;
    QFrame* m_frameIcon = nullptr;
    QFrame* m_frameInfo = nullptr;
    QLabel* m_labelIcon = nullptr;
    QLabel* m_labelInfoTitle = nullptr;
    QLabel* m_labelInfoText = nullptr;
    int m_messageId;
    int m_buttons;
    bool m_emulated;
};

} // namespace nivra_ui
