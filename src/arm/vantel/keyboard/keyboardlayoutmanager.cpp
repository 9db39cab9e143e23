/*
 * Chooses which key layout the text keyboard shows and passes input method queries on to the
 * UimManager singleton. setLanguage picks a pair of layouts, plain and shifted, for each page; the
 * page and shift state then select one of them, and labels, key codes and alternatives are read
 * from it. Call resetPage after setLanguage, which leaves page and shift as they were. The layouts
 * are static objects that the map only points to, and the control's pointer is fetched anew under
 * its class lock for each query.
 */
#include "keyboard/keyboardlayoutmanager.h"

#include "keyboard/keyboardlayout.h"
#include "keyboard/uimmanager.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "system/instrumentconfig.h"
#include "thread/lockguard.h"

namespace nivra_ui {

namespace {

// The control's pointer is only read under its class lock; the control is
// used after the lock is released.
UimManager* uimManager()
{
    // The result is null until a language that needs an input method has created the control, so
    // callers check it.
    thread::LockGuard guard(UimManager::getClassLock());
    return UimManager::getInstance();
}

constexpr int CANDIDATES_PER_PAGE = 7;

} // namespace

// Ends by applying the default language, which may already create the input method control. The
// page still is PAGE_NATIVE then, so a language without native layouts shows nothing until
// resetPage or nextPage is called.
KeyboardLayoutManager::KeyboardLayoutManager(QObject* parent)
    : QObject(parent), m_language(nivra_system::DEFAULT_INSTRUMENT_CONFIG.language)
{
    buildLatinUpperLayout();
    buildLatinLowerLayout();
    buildImeLatinUpperLayout();
    buildImeLatinLowerLayout();
    buildNumericLayout();
    buildSymbolLayout();
    buildCyrillicUpperLayout();
    buildCyrillicLowerLayout();
    buildHangulLayout();
    buildHangulShiftedLayout();
    buildImeKatakanaLayout();
    setLanguage(static_cast<QLocale::Language>(m_language));
}

KeyboardLayoutManager::~KeyboardLayoutManager()
{
    // An exception leaving a destructor would end the program, so it is logged here instead.
    try {
        // Drops only the pointers; the layouts are function statics and live on.
        m_layouts.clear();
        releaseInputMethod();
    } catch (...) {
        NLOG_UNEXPECTED_EXCEPTION();
    }
}

void KeyboardLayoutManager::setLanguage(QLocale::Language language)
{
    m_language = language;
    // Capitals are the unshifted state and shift leads to small letters, on the Latin page as well
    // as for Chinese and Russian.
    m_latinLayout = LAYOUT_LATIN_UPPER;
    m_latinShiftedLayout = LAYOUT_LATIN_LOWER;
    m_numericLayout = LAYOUT_NUMERIC;
    m_numericShiftedLayout = LAYOUT_SYMBOLS;

    bool needsInputMethod = true;
    switch (language) {
    case QLocale::Chinese:
        m_nativeLayout = LAYOUT_IME_LATIN_UPPER;
        m_nativeShiftedLayout = LAYOUT_IME_LATIN_LOWER;
        break;
    case QLocale::Japanese:
        m_nativeLayout = LAYOUT_IME_LATIN_UPPER;
        // For Japanese the shift state stands for katakana input, which syncShiftWithKanaMode
        // keeps in step with the control.
        m_nativeShiftedLayout = LAYOUT_IME_KATAKANA;
        break;
    case QLocale::Korean:
        m_nativeLayout = LAYOUT_HANGUL;
        m_nativeShiftedLayout = LAYOUT_HANGUL_SHIFTED;
        break;
    case QLocale::Russian:
        m_nativeLayout = LAYOUT_CYRILLIC_UPPER;
        m_nativeShiftedLayout = LAYOUT_CYRILLIC_LOWER;
        // Cyrillic letters have their own labels and need no conversion, so no control is created
        // for them.
        needsInputMethod = false;
        break;
    default:
        m_nativeLayout = LAYOUT_NONE;
        m_nativeShiftedLayout = LAYOUT_NONE;
        needsInputMethod = false;
        break;
    }

    UimManager* control = nullptr;
    bool created = false;
    {
        // Lookup and creation share one lock, so two threads can't both find no instance and
        // create one. The lock is released before the control is used.
        thread::LockGuard guard(UimManager::getClassLock());
        control = UimManager::getInstance();
        if (!control && needsInputMethod) {
            control = UimManager::createInstance();
            created = true;
        }
    }
    // No control exists and the language needs none, so the layouts chosen above are enough. An
    // existing control is still told of the new language below, even if that one needs no input
    // method.
    if (!control)
        return;
    // Connecting on every language change would deliver the signal several times, so it is done
    // only for a control just created.
    if (created)
        connect(control, &UimManager::candidateSelectorUpdated, this, &KeyboardLayoutManager::candidateSelectorUpdated);
    control->ensurePluginLoaded();
    control->selectInputMethod(language);
}

void KeyboardLayoutManager::resetPage()
{
    m_page = m_nativeLayout != LAYOUT_NONE ? PAGE_NATIVE : PAGE_LATIN;
    m_shift = 0;
}

// Cycles native, Latin, numeric and back to native. Without a native layout it alternates between
// Latin and numeric. Shift is cleared so that a page opens with its plain layout.
void KeyboardLayoutManager::nextPage()
{
    switch (m_page) {
    case PAGE_NATIVE:
        m_page = PAGE_LATIN;
        break;
    case PAGE_LATIN:
        m_page = PAGE_NUMERIC;
        break;
    case PAGE_NUMERIC:
        m_page = m_nativeLayout != LAYOUT_NONE ? PAGE_NATIVE : PAGE_LATIN;
        break;
    default:
        break;
    }
    m_shift = 0;
}

// Clearing shift makes the page open with the digits rather than the symbols.
void KeyboardLayoutManager::selectNumericPage()
{
    m_page = PAGE_NUMERIC;
    m_shift = 0;
}

void KeyboardLayoutManager::toggleShift()
{
    m_shift = m_shift <= 0 ? 1 : 0;
}

// isKatakanaMode is false away from the native page, so calling this on the Latin or numeric page
// clears the shift state, as it does for languages other than Japanese.
void KeyboardLayoutManager::syncShiftWithKanaMode()
{
    m_shift = (m_language == QLocale::Japanese && isKatakanaMode()) ? 1 : 0;
}

// For example, Japanese on the native page with shift 1 gives LAYOUT_IME_KATAKANA, and with shift
// 0 LAYOUT_IME_LATIN_UPPER.
int KeyboardLayoutManager::currentLayoutId() const
{
    switch (m_page) {
    case PAGE_NATIVE:
        return m_shift ? m_nativeShiftedLayout : m_nativeLayout;
    case PAGE_LATIN:
        return m_shift ? m_latinShiftedLayout : m_latinLayout;
    case PAGE_NUMERIC:
        return m_shift ? m_numericShiftedLayout : m_numericLayout;
    default:
        return LAYOUT_NONE;
    }
}

const KeyboardLayout* KeyboardLayoutManager::currentLayout() const
{
    // LAYOUT_NONE is not registered, so it yields null here and the public getters turn that into
    // empty strings.
    return m_layouts.value(currentLayoutId(), nullptr);
}

QString KeyboardLayoutManager::currentLabels() const
{
    const KeyboardLayout* layout = currentLayout();
    return layout ? layout->labels() : QString();
}

// Empty also for layouts built without key codes, which are the Latin, numeric, symbol and
// Cyrillic ones.
QString KeyboardLayoutManager::currentKeyCodes() const
{
    const KeyboardLayout* layout = currentLayout();
    return layout ? layout->keyCodes() : QString();
}

// The lookup is by label and case-sensitive, within the current layout only. The result includes
// the key itself, so W gives WŴ.
QString KeyboardLayoutManager::alternativeKeys(QChar key) const
{
    const KeyboardLayout* layout = currentLayout();
    return layout ? layout->alternativesOf(key) : QString();
}

QString KeyboardLayoutManager::getPreeditText() const
{
    UimManager* control = uimManager();
    return control ? control->getPreeditText() : QString();
}

bool KeyboardLayoutManager::isCandidateSelectionActive() const
{
    UimManager* control = uimManager();
    return control && control->isCandidateSelectionActive();
}

bool KeyboardLayoutManager::isCandidateWindowShown() const
{
    UimManager* control = uimManager();
    return control && control->isCandidateWindowShown();
}

int KeyboardLayoutManager::getCandidateCount() const
{
    UimManager* control = uimManager();
    return control ? control->getCandidateCount() : 0;
}

bool KeyboardLayoutManager::hasMultipleCandidatePages() const
{
    // Seven candidates still fit on one page; the eighth needs a second.
    return getCandidateCount() > CANDIDATES_PER_PAGE;
}

bool KeyboardLayoutManager::isHiraganaMode() const
{
    // Kana modes count only on the native page, so the control isn't asked elsewhere.
    if (m_language != QLocale::Japanese || m_page != PAGE_NATIVE)
        return false;
    UimManager* control = uimManager();
    return control && control->isHiraganaMode();
}

bool KeyboardLayoutManager::isKatakanaMode() const
{
    if (m_language != QLocale::Japanese || m_page != PAGE_NATIVE)
        return false;
    UimManager* control = uimManager();
    return control && control->isKatakanaMode();
}

void KeyboardLayoutManager::toggleCandidateWindow()
{
    if (UimManager* control = uimManager())
        control->toggleCandidateWindow();
}

// Check and reset happen under one lock, so the instance can't change in between. Afterwards the
// queries give empty, zero or false until setLanguage creates a new control.
void KeyboardLayoutManager::releaseInputMethod()
{
    thread::LockGuard guard(UimManager::getClassLock());
    if (UimManager::getInstance())
        UimManager::reset();
}

void KeyboardLayoutManager::registerLayout(KeyboardLayout& layout)
{
    m_layouts.insert(layout.id(), &layout);
}

// Each layout is built once per process and shared by every manager.

void KeyboardLayoutManager::buildLatinUpperLayout()
{
    static KeyboardLayout layout(LAYOUT_LATIN_UPPER, QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNM"),
                                 {
                                     {"Q", "Q"},           {"W", "WŴ"},     {"E", "EÈÉÊËĒĔĖĘĚ"},  {"R", "RŔŖŘ"},
                                     {"T", "TŢŤŦ"},        {"Y", "YÝŶŸ"},   {"U", "UÙÚÛÜŨŪŬŮŰŲ"}, {"I", "IÌÍÎÏĨĪĬĮİĲ"},
                                     {"O", "OÒÓÔÕÖØŌŎŐŒ"}, {"P", "P"},      {"A", "AÀÁÂÃÄÅÆĀĂĄ"}, {"S", "SŚŜŞŠ"},
                                     {"D", "DÐĎĐ"},        {"F", "F"},      {"G", "GĜĞĠĢ"},       {"H", "HĤĦ"},
                                     {"J", "JĴ"},          {"K", "KĶ"},     {"L", "LĹĻĽĿŁ"},      {"Z", "ZŹŻŽ"},
                                     {"X", "X"},           {"C", "CÇĆĈĊČ"}, {"V", "V"},           {"B", "B"},
                                     {"N", "NÑŃŅŇŊ"},      {"M", "M"},
                                 });
    registerLayout(layout);
}

void KeyboardLayoutManager::buildLatinLowerLayout()
{
    static KeyboardLayout layout(LAYOUT_LATIN_LOWER, QStringLiteral("qwertyuiopasdfghjklzxcvbnm"),
                                 {
                                     {"q", "q"},           {"w", "wŵ"},    {"e", "eèéêëēĕėęě"},  {"r", "rŕŗř"},
                                     {"t", "tţťŧ"},        {"y", "yýþÿŷ"}, {"u", "uùúûüũūŭůűų"}, {"i", "iìíîïĩīĭįıĳ"},
                                     {"o", "oòóôõöøōŏőœ"}, {"p", "p"},     {"a", "aàáâãäåæāăą"}, {"s", "sßśŝşš"},
                                     {"d", "dďđ"},         {"f", "f"},     {"g", "gĝğġģ"},       {"h", "hĥħ"},
                                     {"j", "jĵ"},          {"k", "kķĸ"},   {"l", "lĺļľŀł"},      {"z", "zźżž"},
                                     {"x", "x"},           {"c", "cćĉċč"}, {"v", "v"},           {"b", "b"},
                                     {"n", "nñńņňŉŋ"},     {"m", "m"},
                                 });
    registerLayout(layout);
}

void KeyboardLayoutManager::buildImeLatinUpperLayout()
{
    // Labels and key codes match by position, so both strings need the same length: the key
    // labelled Q at index 0 has the code q.
    static KeyboardLayout layout(LAYOUT_IME_LATIN_UPPER, QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNM"),
                                 QStringLiteral("qwertyuiopasdfghjklzxcvbnm"), {});
    registerLayout(layout);
}

void KeyboardLayoutManager::buildImeLatinLowerLayout()
{
    static KeyboardLayout layout(LAYOUT_IME_LATIN_LOWER, QStringLiteral("qwertyuiopasdfghjklzxcvbnm"),
                                 QStringLiteral("qwertyuiopasdfghjklzxcvbnm"), {});
    registerLayout(layout);
}

void KeyboardLayoutManager::buildNumericLayout()
{
    static KeyboardLayout layout(LAYOUT_NUMERIC, QStringLiteral("1234567890+-*/=:;,._'\"?!()"), {});
    registerLayout(layout);
}

void KeyboardLayoutManager::buildSymbolLayout()
{
    // Has 26 labels like the numeric and Latin layouts, so shifting between digits and symbols
    // keeps the key count.
    static KeyboardLayout layout(LAYOUT_SYMBOLS, QStringLiteral("°%[]ϕµπφΣΩ@&±≤≥$£€¥²³⅛¼⅜½¾"), {});
    registerLayout(layout);
}

void KeyboardLayoutManager::buildCyrillicUpperLayout()
{
    // The row of 32 letters has no Ё; it is offered as an alternative of Е.
    static KeyboardLayout layout(LAYOUT_CYRILLIC_UPPER, QStringLiteral("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ"),
                                 {{QStringLiteral("Е"), QStringLiteral("ЕЁ")}});
    registerLayout(layout);
}

void KeyboardLayoutManager::buildCyrillicLowerLayout()
{
    static KeyboardLayout layout(LAYOUT_CYRILLIC_LOWER, QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбю"),
                                 {{QStringLiteral("е"), QStringLiteral("её")}});
    registerLayout(layout);
}

void KeyboardLayoutManager::buildHangulLayout()
{
    // Each jamo is paired with the Latin letter at its position, such as ㅂ with q.
    static KeyboardLayout layout(LAYOUT_HANGUL, QStringLiteral("ㅂㅈㄷㄱㅅㅛㅕㅑㅐㅔㅁㄴㅇㄹㅎㅗㅓㅏㅣㅋㅌㅊㅍㅠㅜㅡ"),
                                 QStringLiteral("qwertyuiopasdfghjklzxcvbnm"), {});
    registerLayout(layout);
}

// Capital codes tell these keys from the plain ones: ㅃ has Q where ㅂ has q. The blanks keep both
// strings at 26 places, so O and P stay at indexes 8 and 9.
void KeyboardLayoutManager::buildHangulShiftedLayout()
{
    // Keys without a doubled consonant or extra vowel stay blank.
    static KeyboardLayout layout(LAYOUT_HANGUL_SHIFTED, QStringLiteral("ㅃㅉㄸㄲㅆ   ㅒㅖ                "),
                                 QStringLiteral("QWERT   OP                "), {});
    registerLayout(layout);
}

void KeyboardLayoutManager::buildImeKatakanaLayout()
{
    // The prolonged sound mark has no Latin key of its own in katakana
    // input, so it takes the place of Q.
    static KeyboardLayout layout(LAYOUT_IME_KATAKANA, QStringLiteral("ーWERTYUIOPASDFGHJKLZXCVBNM"),
                                 QStringLiteral("ーwertyuiopasdfghjklzxcvbnm"), {});
    registerLayout(layout);
}

} // namespace nivra_ui
