#pragma once

#include "system/instrumentconfig.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

#include <memory>

Q_DECLARE_METATYPE(nivra_system::CURRENCY_SYMBOL)

class QEvent;

namespace nivra_ui {

class ViewHost;

// The instrument's currency: one of four fixed symbols or a custom one of
// up to three characters typed on the text keyboard. A typed symbol is only
// a draft until the choice is stored, and it stays stored when a fixed
// currency is chosen later, so switching back finds it again.
class MemoryCurrencyPage : public QWidget
{
    Q_OBJECT

public:
    // The custom symbol field holds three characters and its terminator.
    static constexpr int CUSTOM_SYMBOL_MAX_LENGTH = 3;

    explicit MemoryCurrencyPage(ViewHost& host, QWidget* parent = nullptr);
    ~MemoryCurrencyPage() override;

    // Before each showing: the configured currency becomes current and an
    // unstored symbol draft is dropped.
    void loadCurrency();
    // Stores the choice and lets the screen refresh its settings, without
    // moving on; on the custom row without a symbol it opens the keyboard
    // instead and stores nothing.
    void applyCurrencySymbol();
    // The keyboard for the custom symbol, the screen out of sight meanwhile;
    // stores nothing.
    void editCustomSymbol();
    bool isCustomCurrencySelected() const;
    void updateCustomCurrencyItem();

signals:
    // The choice was stored with Enter: the screen moves on.
    void currencyAccepted();
    // Whether the custom row is current changed what the soft keys offer.
    void softKeysChanged();

public slots:
    void actionCurrencySymbol();
    void updateMemoryScreenSoftKeys();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    // Sends the choice; false (and the keyboard opened) where the custom
    // row has no symbol to store yet.
    bool storeCurrencySymbol();
    void selectCurrency(int32_t currency);
    // The screen that hosts the page, hidden while the keyboard covers it.
    QWidget* hostScreen() const;
    void retranslate();

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    QString m_customSymbol;
};

} // namespace nivra_ui
