/*
 * Puts the keypad into a dialog view with a title and a caption, and decides when that view may
 * close. A caller sets it up with setUpInt() or setUpFloat(), shows it and reads the value back.
 * The view keeps no copy: value, limits and mode live in the keypad, and the getters ask it
 * directly. Enter arrives by two signals, one from the base view and one from the keypad, and both
 * lead to accept(), which tests the entry. F1 is bound to reject() and involves no test.
 */
#include "keyboard/numerickeyboardview.h"

#include "images/imageresources.h"
#include "keyboard/numerickeyboard.h"
#include "views/viewform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <limits>

namespace nivra_ui {

namespace {

// Equal minimum and maximum widths fix the caption column at 182 pixels, so the keypad does not
// move with the length of the caption.
const char* const FRAME_MAIN_STYLE = "QFrame {\n"
                                     "\tbackground-color: #dadee0;\n"
                                     "}\n"
                                     "\n"
                                     "#frameTitle {\n"
                                     "\tmin-width: 182px;\n"
                                     "\tmax-width: 182px;\n"
                                     "}\n"
                                     "\n"
                                     "QLabel {\n"
                                     "\tfont-family: Tahoma;\n"
                                     "\tfont-size: 14px;\n"
                                     "\tfont-weight: bold;\n"
                                     "}";

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QFrame* makeFrame(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}

} // namespace

// Adds the caption column and the keypad to the common view form, from which frameMain, the title
// and status labels and the F1 to F4 buttons are inherited.
struct NumericKeyboardView::Form : public ViewForm
{
    QHBoxLayout* horizontalLayout_3;
    QFrame* frameTitle;
    QVBoxLayout* verticalLayout_2;
    QFrame* frameTitleInner;
    QHBoxLayout* horizontalLayout_4;
    QLabel* labelFieldTitle;
    QFrame* frameKeyboard;
    QVBoxLayout* verticalLayout_3;
    NumericKeyboard* widgetNumericKeyboard;

    void setupUi(QDialog* view)
    {
        ViewFormLayout layout;
        layout.statusBarMargin = 3;
        layout.midTitleBesideTitle = true;
        // The base form has to be built first, because the lines below put their layout into its
        // frameMain and set texts on its buttons.
        ViewForm::setupUi(view, QStringLiteral("NumericKeyboardView"), QString(), layout);

        frameMain->setStyleSheet(QString::fromLatin1(FRAME_MAIN_STYLE));
        horizontalLayout_3 = new QHBoxLayout(frameMain);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
        frameTitle = makeFrame(frameMain, "frameTitle");
        verticalLayout_2 = new QVBoxLayout(frameTitle);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(8, 13, 5, 5);
        frameTitleInner = makeFrame(frameTitle, "frameTitleInner");
        horizontalLayout_4 = new QHBoxLayout(frameTitleInner);
        horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
        horizontalLayout_4->setSpacing(0);
        horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
        // The stretch before the label pushes the caption to the right edge of its column, next to
        // the keypad.
        horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        labelFieldTitle = makeLabel(frameTitleInner, "labelFieldTitle");
        horizontalLayout_4->addWidget(labelFieldTitle);
        verticalLayout_2->addWidget(frameTitleInner);
        // Takes up the spare height, which keeps the caption at the top, level with the entry
        // field.
        verticalLayout_2->addItem(new QSpacerItem(20, 176, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout_3->addWidget(frameTitle);
        frameKeyboard = makeFrame(frameMain, "frameKeyboard");
        verticalLayout_3 = new QVBoxLayout(frameKeyboard);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(0, 8, 0, 5);
        widgetNumericKeyboard = new NumericKeyboard(frameKeyboard);
        widgetNumericKeyboard->setObjectName(QStringLiteral("widgetNumericKeyboard"));
        verticalLayout_3->addWidget(widgetNumericKeyboard);
        verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout_3->addWidget(frameKeyboard);
        // Takes up the spare width, so the keypad stays beside the caption and is not spread over
        // the screen.
        horizontalLayout_3->addItem(new QSpacerItem(159, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

        // A push button inside a dialog is auto-default unless told otherwise, and Enter could
        // then click it.
        buttonF4->setAutoDefault(false);

        // This caption is only a starting text: the constructor empties it through resetEntry(),
        // and the setup methods put in the caller's own.
        labelFieldTitle->setText(QCoreApplication::translate("NumericKeyboardView", "AUX Offset:"));
        buttonF1->setText(QCoreApplication::translate("NumericKeyboardView", "Cancel"));
        retranslateUi(view);
    }

    // Title and caption are left alone, since they are the caller's texts and cannot be translated
    // again from here.
    void retranslateUi(QDialog* view)
    {
        view->setWindowTitle(QString());
        labelLoggerStatus->setText(QString());
    }
};

NumericKeyboardView::NumericKeyboardView(ViewHost& host) : BaseView(host), ui(new Form)
{
    ensureImageResources();
    ui->setupUi(this);
    initStatusBar();
    setStatusBarLabels(ui->labelLoggerStatus, ui->labelDate, ui->labelWirelessStatus, ui->labelBatteryStatus);
    updateSoftKeys();
    // Gives the keypad a validator from the start, without which it would take no digits before
    // the first setup call.
    resetEntry();
    connect(this, &BaseView::enterKeyPressed, this, &NumericKeyboardView::accept);
    connect(ui->widgetNumericKeyboard, &NumericKeyboard::acceptedByEnterKey, this, &NumericKeyboardView::accept);
}

NumericKeyboardView::~NumericKeyboardView()
{
    delete ui;
}

NumericKeyboard* NumericKeyboardView::keyboard() const
{
    return ui->widgetNumericKeyboard;
}

QString NumericKeyboardView::title() const
{
    return ui->labelTitle->text();
}

QString NumericKeyboardView::caption() const
{
    return ui->labelFieldTitle->text();
}

// Each setup call installs a new validator, so this one also ends the decimal mode of an earlier
// setUpFloat() and hides the point and sign keys.
void NumericKeyboardView::setUpInt(const QString& title, const QString& caption, int value, int min, int max)
{
    ui->labelTitle->setText(title);
    ui->labelFieldTitle->setText(caption);
    ui->widgetNumericKeyboard->setIntValue(value, min, max);
}

void NumericKeyboardView::setUpFloat(const QString& title, const QString& caption, float value, float min, float max)
{
    ui->labelTitle->setText(title);
    ui->labelFieldTitle->setText(caption);
    ui->widgetNumericKeyboard->setFloatValue(value, min, max);
}

// Nothing in this class restores the old value on cancel, so the result counts only if the view
// was accepted.
int NumericKeyboardView::getIntValue() const
{
    return ui->widgetNumericKeyboard->getIntValue();
}

float NumericKeyboardView::getFloatValue() const
{
    return ui->widgetNumericKeyboard->getFloatValue();
}

QString NumericKeyboardView::getText() const
{
    return ui->widgetNumericKeyboard->getText();
}

// Returns to integer mode with 0, no texts and the whole int range as limits. The focus goes to
// the keypad so that its keyPressEvent() sees Enter.
void NumericKeyboardView::resetEntry()
{
    ui->widgetNumericKeyboard->setFocus(Qt::OtherFocusReason);
    setUpInt(QString(), QString(), 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void NumericKeyboardView::updateSoftKeys()
{
    // The slot is named by a string and looked up at run time, so renaming it would not be caught
    // by the compiler. The label is translated again at each call.
    setSoftKey(Qt::Key_F1, ui->buttonF1, tr("Cancel"), this, SLOT(reject()));
    setSoftKey(Qt::Key_F2, ui->buttonF2, QString(), nullptr, nullptr);
    setSoftKey(Qt::Key_F3, ui->buttonF3, QString(), nullptr, nullptr);
    setSoftKey(Qt::Key_F4, ui->buttonF4, QString(), nullptr, nullptr);
}

void NumericKeyboardView::activateView()
{
    BaseView::activateView();
    // The focus may have moved elsewhere since the last activation, so it is given back to the
    // keypad each time.
    ui->widgetNumericKeyboard->setFocus(Qt::OtherFocusReason);
    updateSoftKeys();
}

// Each show activates the view again, which renews the focus and the soft keys but does not itself
// touch the entry.
void NumericKeyboardView::showEvent(QShowEvent* event)
{
    activateView();
    BaseView::showEvent(event);
}

// Being virtual, this test also covers calls made through a base class pointer. With an
// unacceptable entry nothing happens and the view stays open.
void NumericKeyboardView::accept()
{
    if (ui->widgetNumericKeyboard->hasAcceptableInput())
        BaseView::accept();
}

void NumericKeyboardView::changeEvent(QEvent* event)
{
    // The soft-key labels are not renewed here; they take the new language at the next
    // updateSoftKeys(), which activateView() calls.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    else
        QWidget::changeEvent(event);
}

} // namespace nivra_ui
