#pragma once

#include "shared/initsingleton.h"
#include "views/baseview.h"
#include "views/infomessage.h"
#include "views/infomessageids.h"
#include "views/viewform.h"

namespace nivra_ui {

class InfoView;
typedef shared::InitSingletonT<InfoView> BASE_InitSingletonT_OF_InfoView;

// The message box: one catalogue entry in the look of every view, its
// title in the header, an icon, headline and text, and the entry's soft
// keys. Modal boxes are local views run through the main window's modal
// loop; queued (modeless) ones are shown one at a time by the singleton
// in the main window's message mode.
class InfoView : public BaseView, public InfoMessageIds, public BASE_InitSingletonT_OF_InfoView
{
    Q_OBJECT

public:
    // The singleton, for queued messages; its parent is the main window.
    explicit InfoView(ViewHost& host);
    // One modal message.
    InfoView(ViewHost& host, int id, const QString& title, const QString& headline, const QString& text, int kind,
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
    // The catalogue's entry of `id`, queued.
    static void queueMessage(InfoView::MESSAGE id);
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
