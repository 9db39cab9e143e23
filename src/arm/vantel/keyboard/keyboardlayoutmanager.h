/*
 * Holds the page and shift state of the text keyboard and answers which layout, labels and key
 * codes apply to it. Page and shift methods change only this state and emit nothing, so the caller
 * reads the labels again after using them. The input method queries don't use cached values but
 * ask the control each time.
 */
#pragma once

#include <QLocale>
#include <QMap>
#include <QObject>
#include <QString>

namespace nivra_ui {

class KeyboardLayout;

// The model behind the text keyboard: the language's pages, the shift
// state, the current layout and, for Chinese, Japanese and Korean, the
// input method control.
class KeyboardLayoutManager : public QObject
{
    Q_OBJECT

public:
    // The values are the keys of m_layouts. LAYOUT_NONE marks a missing native layout and has no
    // entry there.
    enum LayoutId {
        LAYOUT_LATIN_UPPER = 0,
        LAYOUT_LATIN_LOWER = 1,
        LAYOUT_IME_LATIN_UPPER = 2,
        LAYOUT_IME_LATIN_LOWER = 3,
        LAYOUT_NUMERIC = 4,
        LAYOUT_SYMBOLS = 5,
        LAYOUT_CYRILLIC_UPPER = 6,
        LAYOUT_CYRILLIC_LOWER = 7,
        LAYOUT_HANGUL = 8,
        LAYOUT_HANGUL_SHIFTED = 9,
        LAYOUT_IME_KATAKANA = 10,
        LAYOUT_NONE = 11,
    };

    // A page stands for a pair of layouts, and the shift state picks one of the two.
    enum Page {
        PAGE_NATIVE = 0,
        PAGE_LATIN = 1,
        PAGE_NUMERIC = 2,
    };

    explicit KeyboardLayoutManager(QObject* parent = nullptr);
    ~KeyboardLayoutManager() override;

    void setLanguage(QLocale::Language language);
    void resetPage();
    void nextPage();
    void selectNumericPage();
    void toggleShift();
    void syncShiftWithKanaMode();

    int language() const { return m_language; }
    int page() const { return m_page; }
    int shift() const { return m_shift; }
    int nativeLayout() const { return m_nativeLayout; }
    const QMap<int, KeyboardLayout*>& layouts() const { return m_layouts; }

    int currentLayoutId() const;
    QString currentLabels() const;
    QString currentKeyCodes() const;
    QString alternativeKeys(QChar key) const;

    QString getPreeditText() const;
    bool isCandidateSelectionActive() const;
    bool isCandidateWindowShown() const;
    int getCandidateCount() const;
    bool hasMultipleCandidatePages() const;
    bool isHiraganaMode() const;
    bool isKatakanaMode() const;

    void toggleCandidateWindow();
    void releaseInputMethod();

signals:
    // Passes on the control's signal of the same name.
    void candidateSelectorUpdated();

private:
    const KeyboardLayout* currentLayout() const;

    void buildLatinUpperLayout();
    void buildLatinLowerLayout();
    void buildImeLatinUpperLayout();
    void buildImeLatinLowerLayout();
    void buildNumericLayout();
    void buildSymbolLayout();
    void buildCyrillicUpperLayout();
    void buildCyrillicLowerLayout();
    void buildHangulLayout();
    void buildHangulShiftedLayout();
    void buildImeKatakanaLayout();
    void registerLayout(KeyboardLayout& layout);

    // Doesn't own the layouts, so entries must not be deleted through it.
    QMap<int, KeyboardLayout*> m_layouts;
    // A QLocale::Language value kept as int.
    int m_language;
    int m_nativeLayout = LAYOUT_NONE;
    int m_nativeShiftedLayout = LAYOUT_NONE;
    int m_latinLayout = LAYOUT_LATIN_UPPER;
    int m_latinShiftedLayout = LAYOUT_LATIN_LOWER;
    int m_numericLayout = LAYOUT_NUMERIC;
    int m_numericShiftedLayout = LAYOUT_SYMBOLS;
    // Starts on the native page even if the language has none; resetPage corrects this.
    int m_page = PAGE_NATIVE;
    // Either 0 for the plain or 1 for the shifted layout of the page.
    int m_shift = 0;
};

} // namespace nivra_ui
