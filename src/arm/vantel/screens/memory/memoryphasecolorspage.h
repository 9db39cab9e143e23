#pragma once

#include "system/instrumentconfig.h"

#include <QIcon>
#include <QMetaType>
#include <QWidget>

#include <memory>

class QEvent;

Q_DECLARE_METATYPE(nivra_system::COLOR_SCHEME)
Q_DECLARE_METATYPE(nivra_system::PHASE_LABELS)

namespace nivra_ui {

class ViewHost;

// The colour code of the three phases (one of five regional schemes) and
// whether phases read A-B-C or L1-L2-L3, previewed as coloured letters over
// the scheme's end-cap decal. The labelling is edited on the page's own
// copy of the configuration: a toggle that is not applied is forgotten
// when the page is shown again.
class MemoryPhaseColorsPage : public QWidget
{
    Q_OBJECT

public:
    explicit MemoryPhaseColorsPage(ViewHost& host, QWidget* parent = nullptr);
    ~MemoryPhaseColorsPage() override;

    // Each time the page is shown: the configured scheme and labelling.
    void loadPhaseColors();
    // Switches the labelling being edited; nothing is sent.
    void togglePhaseLabels();
    // The labelling a toggle would switch to, for the toggle's key.
    QString nextPhaseLabelsText() const;
    // Sends the configuration with the chosen scheme and labelling; the
    // screen moves on by itself.
    void applyPhaseColors();

    // The settings page's picture of a scheme; the focused one keeps light
    // letters readable on the focus colour.
    static QIcon phaseColorsIcon(nivra_system::PHASE_LABELS labels, nivra_system::COLOR_SCHEME scheme);
    static QIcon focusedPhaseColorsIcon(nivra_system::PHASE_LABELS labels, nivra_system::COLOR_SCHEME scheme);

signals:
    // The scheme was chosen with Enter and has been sent.
    void phaseColorsAccepted();

public slots:
    void actionPhaseColors();
    void updatePhaseColorsSchemeInfo();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;

    void fillList();
    void showPhaseNames();
    void retranslate();
    nivra_system::COLOR_SCHEME currentScheme() const;

    ViewHost& m_host;
    std::unique_ptr<Form> m_form;
    nivra_system::INSTRUMENT_CONFIG m_instrumentConfig;
};

} // namespace nivra_ui
