#pragma once

#include <QPixmap>
#include <QString>

#include <cstdint>

class QBoxLayout;
class QFrame;
class QLabel;
class QWidget;

namespace nivra_ui {

// The wiring picture of a topology in the phase colours of a region, as the
// topology and wiring diagram pages show it.
class TopologyPicture
{
public:
    // The white frame with the picture's label that both pages put on their
    // right. The frame goes into `layout`; `labelWidth` is the label's
    // minimum width.
    static QLabel* addFrame(QWidget* page, QBoxLayout* layout, int labelWidth);

    // The wiring picture of `name` (a resource name without ".png") on a
    // canvas one pixel wider with a transparent first column, with the
    // voltage leads of an energy study over it when asked. Null when the
    // resources hold no such picture.
    static QPixmap compose(const QString& name, bool withVoltageLeads);

    // Shows the picture of `topology` in `region` for a study type on the
    // label, or, without a picture, its name: broken after each slash when
    // asked, so that a long resource path fits.
    static void show(QLabel* label, uint32_t topology, int32_t region, int studyType, bool breakAtSlashes);
};

} // namespace nivra_ui
