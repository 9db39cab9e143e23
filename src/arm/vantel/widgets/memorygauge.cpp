/*
 * Shows shares of a total as a row of image labels whose maximum widths are set in pixels. Both
 * usage setters turn negative amounts into zero, work out the amount per pixel and pass rounded
 * widths to setPartWidths(), the last part taking the remainder. Widths follow the gauge's size at
 * the moment of the call, so a later resize needs a new call.
 */
#include "widgets/memorygauge.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace nivra_ui {

namespace {

// The # selectors match the object names given in setupUi(); a label renamed there would lose its
// image.
const char* const FORM_STYLE =
    "QLabel {min-height: 37px; max-height: 37px;}\n"
    "#labelValue1 {background-image: url(:/images/memory-gauge/value1.png);}\n"
    "#labelTail1 {max-width: 1px; background-image: url(:/images/memory-gauge/tail1.png);}\n"
    "#labelValue2 {background-image: url(:/images/memory-gauge/value2.png);}\n"
    "#labelTail2 {max-width: 1px; background-image: url(:/images/memory-gauge/tail2.png);}\n"
    "#labelValue3 {background-image: url(:/images/memory-gauge/value3.png);}\n"
    "#labelTail3 {min-width: 2px; max-width: 2px; background-image: url(:/images/memory-gauge/tail3.png);}";

float notNegative(float value)
{
    // Not-a-number counts as nothing, like a negative amount.
    return value > 0.0f ? value : 0.0f;
}

// Halves away from zero; a share that is not a finite number draws nothing.
int pixels(float share)
{
    // An infinite amount ends here too: infinity over infinity is not a number and gives 0.
    return std::isfinite(share) ? int(std::lround(share)) : 0;
}

} // namespace

struct MemoryGauge::Form
{
    QHBoxLayout* horizontalLayout;
    QLabel* labelValue1;
    QLabel* labelTail1;
    QLabel* labelValue2;
    QLabel* labelTail2;
    QLabel* labelValue3;
    QLabel* labelTail3;

    void setupUi(QWidget* form)
    {
        form->setObjectName(QStringLiteral("MemoryGauge"));
        form->setWindowTitle(QStringLiteral("Form"));
        form->resize(152, 37);
        form->setStyleSheet(QString::fromLatin1(FORM_STYLE));
        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        // The pairs hold the members' addresses, so the loop fills the pointers themselves; the
        // list's order is the order in the row.
        for (auto [label, name] : {std::pair{&labelValue1, "labelValue1"}, std::pair{&labelTail1, "labelTail1"},
                                   std::pair{&labelValue2, "labelValue2"}, std::pair{&labelTail2, "labelTail2"},
                                   std::pair{&labelValue3, "labelValue3"}, std::pair{&labelTail3, "labelTail3"}}) {
            *label = new QLabel(form);
            (*label)->setObjectName(QString::fromLatin1(name));
            horizontalLayout->addWidget(*label);
        }
    }
};

MemoryGauge::MemoryGauge(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
}

MemoryGauge::~MemoryGauge() = default;

int MemoryGauge::usableWidth() const
{
    // Keeps back the two pixels of labelTail3, whose width is fixed: a gauge 152 wide has 150 to
    // share out.
    return width() - 2;
}

void MemoryGauge::setPartWidths(int first, int second, int third)
{
    // A part of one pixel or less is not drawn at all; a gauge too narrow
    // for its tails gets no part wider than nothing.
    const auto layPart = [](QLabel* value, QLabel* tail, int pixels) {
        const bool drawn = pixels >= 2;
        // The tail's pixel comes out of the part: 50 becomes 49 for the value and 1 for the tail.
        value->setMaximumWidth(drawn ? pixels - 1 : 0);
        tail->setMaximumWidth(drawn ? 1 : 0);
    };
    layPart(m_form->labelValue1, m_form->labelTail1, first);
    layPart(m_form->labelValue2, m_form->labelTail2, second);
    // Two shares that both round up can exceed the width by one, which would make the remainder
    // -1.
    m_form->labelValue3->setMaximumWidth(std::max(third, 0));
    update();
}

void MemoryGauge::setUsage(float used, float free)
{
    used = notNegative(used);
    free = notNegative(free);
    const int width = usableWidth();
    const float perPixel = (used + free) / float(width);
    // With 150 usable pixels, used 1 and free 2 give 0.02 per pixel, so 50 pixels are used and 100
    // free. The test keeps a total of zero from being divided by.
    const int usedPixels = perPixel > 0.0f ? pixels(used / perPixel) : 0;
    setPartWidths(0, usedPixels, width - usedPixels);
}

void MemoryGauge::setUsageWithSession(float used, float session, float free, bool warn)
{
    used = notNegative(used);
    session = notNegative(session);
    const bool nothingFree = !(free > 0.0f);
    free = notNegative(free);
    const int width = usableWidth();
    const float perPixel = (used + session + free) / float(width);
    int usedPixels = 0;
    int sessionPixels = 0;
    if (perPixel > 0.0f) {
        usedPixels = pixels(used / perPixel);
        sessionPixels = pixels(session / perPixel);
        int freePixels = pixels(free / perPixel);
        // The new session always shows, taken first from the free part.
        while (sessionPixels < 2) {
            // Two pixels are the least setPartWidths() draws. With 100 used, 0.1 session and 49.9
            // free over 150 pixels, the session rises from 0 to 2 and free drops from 50 to 48;
            // once free is at 0, the used part gives way instead.
            ++sessionPixels;
            if (freePixels > 0)
                --freePixels;
            else
                --usedPixels;
        }
    }
    // A label's own sheet outranks the form's, so red lasts until the normal images are set again
    // here; the label heights still come from the form's sheet.
    if (warn && nothingFree) {
        m_form->labelValue2->setStyleSheet(
            QStringLiteral("background-image: url(:/images/memory-gauge/value2-red.png)"));
        m_form->labelTail2->setStyleSheet(
            QStringLiteral("background-image: url(:/images/memory-gauge/tail2-red.png);"));
    } else {
        m_form->labelValue2->setStyleSheet(QStringLiteral("background-image: url(:/images/memory-gauge/value2.png)"));
        m_form->labelTail2->setStyleSheet(QStringLiteral("background-image: url(:/images/memory-gauge/tail2.png);"));
    }
    setPartWidths(usedPixels, sessionPixels, width - usedPixels - sessionPixels);
}

// Runs at every showing, so amounts set before it are replaced by an all-free bar.
void MemoryGauge::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The screens set the real usage after showing the gauge.
    setUsage(0.0f, 1.0f);
}

} // namespace nivra_ui
