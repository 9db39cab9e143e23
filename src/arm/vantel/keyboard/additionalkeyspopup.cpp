/*
 * Builds a modal pop-up with one button for each character of a string and hands the tapped one
 * back. setupUi creates the fixed frames, the style sheet and the close button; the constructor
 * then adds the character buttons and spreads them over two rows. A tap runs pressKey, which
 * stores the button's text before it accepts the dialog, so a caller reads selectedKey() after an
 * accepted result. Closing the dialog leaves that text empty.
 */
#include "keyboard/additionalkeyspopup.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace Ui {

// The pop-up's form, built in code with the object names the style sheet
// uses.
struct AdditionalKeysPopUp
{
    QHBoxLayout* horizontalLayout_3;
    QFrame* frameMain;
    QVBoxLayout* verticalLayout;
    QFrame* frameRow1;
    QHBoxLayout* horizontalLayout;
    QPushButton* buttonClose;
    QFrame* frameRow2;
    QHBoxLayout* horizontalLayout_2;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("AdditionalKeysPopUp"));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->resize(139, 87);
        dialog->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        dialog->setModal(true);
        // Set on the dialog, the sheet also reaches the character buttons added after setupUi.
        // They have no object name and take the general 42 px key look, while the #buttonClose
        // rules override it with 90 px.
        dialog->setStyleSheet(
            QStringLiteral("QFrame {\n    border: none;\n\tborder-radius: 10px;\n}\n\n#frameMain {\n    border: "
                           "2px solid black;\n\tborder-radius: 10px;\n\tbackground-color: #dadee0;\n}\n\n"
                           "QPushButton {\n    color: white;\n\tfont-size: 18px;\n\tfont-weight: normal;\n    "
                           "background-image: "
                           "url(:/images/keyboard-buttons/static_keyboard_key_42px_x_36px.png);\n\twidth: "
                           "42px;\n\theight: 36px;\n    border: 0px;\n}\n\nQPushButton::pressed {\n    "
                           "background-image: "
                           "url(:/images/keyboard-buttons/click_keyboard_key_42px_x_36px.png);\n}\n\n"
                           "#buttonClose {\n    width: 90px;\n\theight: 36px;\n\tbackground-image: "
                           "url(:/images/keyboard-buttons/static_keyboard_key_90px_x_36px.png);\n}\n\n"
                           "#buttonClose::pressed {\n    background-image: "
                           "url(:/images/keyboard-buttons/click_keyboard_key_90px_x_36px.png);\n}\n"));
        dialog->setWindowTitle(QString());

        horizontalLayout_3 = new QHBoxLayout(dialog);
        horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
        horizontalLayout_3->setSpacing(0);
        horizontalLayout_3->setContentsMargins(0, 0, 0, 0);

        frameMain = new QFrame(dialog);
        frameMain->setObjectName(QStringLiteral("frameMain"));
        frameMain->setFrameShape(QFrame::StyledPanel);
        frameMain->setFrameShadow(QFrame::Raised);
        frameMain->setLineWidth(0);
        verticalLayout = new QVBoxLayout(frameMain);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(6);
        verticalLayout->setContentsMargins(5, 5, 5, 5);

        frameRow1 = new QFrame(frameMain);
        frameRow1->setObjectName(QStringLiteral("frameRow1"));
        horizontalLayout = new QHBoxLayout(frameRow1);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        buttonClose = new QPushButton(frameRow1);
        buttonClose->setObjectName(QStringLiteral("buttonClose"));
        buttonClose->setFocusPolicy(Qt::NoFocus);
        buttonClose->setAutoDefault(false);
        buttonClose->setText(QCoreApplication::translate("AdditionalKeysPopUp", "Close"));
        horizontalLayout->addWidget(buttonClose);
        verticalLayout->addWidget(frameRow1);

        frameRow2 = new QFrame(frameMain);
        frameRow2->setObjectName(QStringLiteral("frameRow2"));
        horizontalLayout_2 = new QHBoxLayout(frameRow2);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        verticalLayout->addWidget(frameRow2);

        horizontalLayout_3->addWidget(frameMain);
    }
};

} // namespace Ui

namespace {

// The spacer has no parent; the layout it is added to takes ownership.
QSpacerItem* expandingSpacer()
{
    return new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

AdditionalKeysPopUp::AdditionalKeysPopUp(const QString& keys, QWidget* parent)
    : QDialog(parent), ui(new Ui::AdditionalKeysPopUp)
{
    ui->setupUi(this);
    // Lets what lies behind the dialog show through around the rounded corners of frameMain.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    connect(ui->buttonClose, &QPushButton::clicked, this, &QDialog::close);

    // The close button is already in the first row, so this spacer lands before it and keeps it
    // apart from the characters, which are inserted further left.
    ui->horizontalLayout->insertSpacerItem(0, expandingSpacer());
    ui->horizontalLayout_2->addSpacerItem(expandingSpacer());

    // The close button is as wide as two characters; past six places the
    // characters are split over two rows.
    const int n = keys.size();
    // With n = 4 the width is 6 and all characters share the first row with the close button. With
    // n = 5 it is 7 and becomes 8 / 2 = 4, so two characters stay in the first row and three move
    // to the second. The extra 1 rounds the half up.
    int width = n + 2;
    if (width > 6)
        width = (n + 2 + 1) / 2;

    for (int i = 0; i < n; ++i) {
        // The 2 stands for the places taken by the close button.
        const bool firstRow = i + 2 < width;
        QFrame* row = firstRow ? ui->frameRow1 : ui->frameRow2;
        auto* button = new QPushButton(QString(keys.at(i)), row);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, &AdditionalKeysPopUp::pressKey);
        // Index i puts the character after the earlier ones and before the spacer and close
        // button, so the string's order is kept.
        if (firstRow)
            ui->horizontalLayout->insertWidget(i, button);
        else
            ui->horizontalLayout_2->insertWidget(ui->horizontalLayout_2->count(), button);
        // Sizes are settled from the inside out, as each adjustSize depends on the size hints of
        // what it contains.
        ui->frameRow1->adjustSize();
        ui->frameRow2->adjustSize();
        ui->frameMain->adjustSize();
        adjustSize();
    }

    ui->horizontalLayout->addSpacerItem(expandingSpacer());
    // The leading spacer alone counts as 1, so a higher count means that the row holds characters.
    // An empty second row is hidden and takes no space.
    if (ui->horizontalLayout_2->count() > 1)
        ui->horizontalLayout_2->addSpacerItem(expandingSpacer());
    else
        ui->frameRow2->hide();

    ui->frameRow1->adjustSize();
    ui->frameRow2->adjustSize();
    ui->frameMain->adjustSize();
    adjustSize();
}

AdditionalKeysPopUp::~AdditionalKeysPopUp()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

QFrame* AdditionalKeysPopUp::frameRow1() const
{
    return ui->frameRow1;
}

QFrame* AdditionalKeysPopUp::frameRow2() const
{
    return ui->frameRow2;
}

QPushButton* AdditionalKeysPopUp::buttonClose() const
{
    return ui->buttonClose;
}

void AdditionalKeysPopUp::pressKey()
{
    // sender() is null when the slot is called directly rather than by a signal; the dialog then
    // stays open.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    m_selectedKey = button->text();
    accept();
}

} // namespace nivra_ui
