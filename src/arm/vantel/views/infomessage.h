#pragma once

#include <QString>

namespace nivra_ui {

// One entry of the message catalogue as a message box shows it: texts in
// English (translated at display), kind and soft-key set. A value type.
struct InfoMessage
{
    InfoMessage(int id, const QString& title, const QString& headline, const QString& text, int kind, int buttons)
        : id(id), title(title), headline(headline), text(text), kind(kind), buttons(buttons), emulated(false)
    { }

    int id;
    QString title;
    QString headline;
    QString text;
    int kind;
    int buttons;
    // Asked for by another program: every soft key only closes it.
    bool emulated;
};

} // namespace nivra_ui
