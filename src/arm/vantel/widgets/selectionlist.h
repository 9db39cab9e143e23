#pragma once

#include <QListWidget>

namespace nivra_ui {

// The list of the settings and setup pages: the current row is orange with
// up and down arrows, and Return or Enter accept it.
class SelectionList : public QListWidget
{
    Q_OBJECT

public:
    explicit SelectionList(QWidget* parent = nullptr);

signals:
    void itemWasAcceptedByEnter();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace nivra_ui
