#pragma once

#include <QWidget>

#include <memory>

class QSignalMapper;
class QTimer;

namespace nivra_ui {

// The menu a screen shows at its right edge: a column of items, one with the
// focus. Choosing one emits `selected` with the item's id and hides the
// menu; it also hides itself when left alone for a while. Showing and hiding
// move the panel between a place on the screen and one just beyond its
// right edge.
class SideSelector : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_AUTO_HIDE_MS = 6000;

    explicit SideSelector(QWidget* parent = nullptr);
    ~SideSelector() override;

    void setDefaultGeometry();
    void addItem(const QString& text, int id);
    void addItem(const QString& text, const QString& iconPath, const QString& focusedIconPath, int id);
    // An item with an icon counts twice (it holds a button of its own).
    int itemCount() const;
    void clearItems();
    bool isShown() const { return m_shown; }

    // The time without input after which a menu hides, from the next start
    // of its wait on; tests shorten it.
    static void setAutoHideMs(int delayMs);
    static int autoHideMs();

signals:
    void selected(int id);

public slots:
    void moveIn(int id);
    void moveIn();
    void moveOut();
    void hideOut();
    void notifySelection(int id);
    void restartAutoHide();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void focusItem(int id);

    struct Form;
    std::unique_ptr<Form> m_form;
    QSignalMapper* m_mapper;
    QTimer* m_autoHideTimer;
    bool m_shown = false;
    int m_top = 0;
    int m_shownX = 0;
    int m_hiddenX = 0;
};

} // namespace nivra_ui
