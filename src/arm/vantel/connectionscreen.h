#pragma once

#include "shared/initsingleton.h"
#include "vantel/baseview.h"
#include "vantel/viewform.h"

class QLabel;

namespace nivra_ui {

class ConnectionScreen;
typedef shared::InitSingletonT<ConnectionScreen> BASE_InitSingletonT_OF_ConnectionScreen;

// The connection verification screen; made by the main window on first use.
class ConnectionScreen : public BaseView, public BASE_InitSingletonT_OF_ConnectionScreen
{
    Q_OBJECT

public:
    ConnectionScreen();
    ~ConnectionScreen() override;

    void resetToFirstPage();
    void showInitialPage() override;
    void showPage(int page);
    int getPage() const { return m_page; }

public slots:

private:
    void showText();

    ViewForm m_form;
    QLabel* m_text;
    int m_page;
};

} // namespace nivra_ui
