/*
 * Fills a key layout from its strings; the shorter constructor delegates with empty key codes.
 */
#include "keyboard/keyboardlayout.h"

namespace nivra_ui {

KeyboardLayout::KeyboardLayout(int id, const QString& labels, const Alternatives& alternatives, QObject* parent)
    : KeyboardLayout(id, labels, QString(), alternatives, parent)
{ }

KeyboardLayout::KeyboardLayout(int id, const QString& labels, const QString& keyCodes, const Alternatives& alternatives,
                               QObject* parent)
    : QObject(parent), m_id(id), m_keyCount(labels.size()), m_labels(labels), m_keyCodes(keyCodes)
{
    // A key listed twice keeps its last entry, because insert replaces the earlier value.
    for (const auto& pair : alternatives)
        m_alternatives.insert(pair.first, pair.second);
}

KeyboardLayout::~KeyboardLayout() = default;

} // namespace nivra_ui
