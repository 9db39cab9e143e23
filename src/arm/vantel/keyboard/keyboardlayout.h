#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

namespace nivra_ui {

// One key layout of the text keyboard: one label character per key in
// row order, optionally the characters the keys hand to the input method
// instead of their labels, and the characters a long press offers.
// Immutable once built.
class KeyboardLayout : public QObject
{
    Q_OBJECT

public:
    using Alternatives = QList<QPair<QString, QString>>;

    KeyboardLayout(int id, const QString& labels, const Alternatives& alternatives, QObject* parent = nullptr);
    KeyboardLayout(int id, const QString& labels, const QString& keyCodes, const Alternatives& alternatives,
                   QObject* parent = nullptr);
    ~KeyboardLayout() override;

    int id() const { return m_id; }
    int keyCount() const { return m_keyCount; }
    const QString& labels() const { return m_labels; }
    const QString& keyCodes() const { return m_keyCodes; }
    const QMap<QString, QString>& alternatives() const { return m_alternatives; }

    // The characters offered for `key`; empty when it offers none.
    QString alternativesOf(QChar key) const { return m_alternatives.value(QString(key)); }

private:
    const int m_id;
    const int m_keyCount;
    const QString m_labels;
    const QString m_keyCodes;
    QMap<QString, QString> m_alternatives;
};

} // namespace nivra_ui
