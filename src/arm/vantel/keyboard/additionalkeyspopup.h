#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QPushButton;

namespace nivra_ui {

namespace Ui {
struct AdditionalKeysPopUp;
}

// The frameless pop-up of alternative characters that a long press on a
// letter key opens: one button per character in one or two rows and a
// close button. Accepted with the tapped character, rejected by Close.
class AdditionalKeysPopUp : public QDialog
{
    Q_OBJECT

public:
    explicit AdditionalKeysPopUp(const QString& keys, QWidget* parent = nullptr);
    ~AdditionalKeysPopUp() override;

    const QString& selectedKey() const { return m_selectedKey; }

    // For tests and the picture tour: the rows and the close button.
    QFrame* frameRow1() const;
    QFrame* frameRow2() const;
    QPushButton* buttonClose() const;

public slots:
    void pressKey();

private:
    Ui::AdditionalKeysPopUp* ui;
    QString m_selectedKey;
};

} // namespace nivra_ui
