/*
 * Shows the wiring of a topology on a label, painted from one or two PNG resources. show derives
 * the resource name from topology and region, compose layers the images, and the label gets either
 * the pixmap or the name as text. The functions are static and keep nothing between calls.
 */
#include "screens/measurementsetup/topologypicture.h"

#include "images/imageresources.h"
#include "kova/kovastructures.h"
#include "system/instrumentconfig.h"
#include "widgets/formwidgets.h"

#include <QBoxLayout>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace nivra_ui {

QLabel* TopologyPicture::addFrame(QWidget* page, QBoxLayout* layout, int labelWidth)
{
    QFrame* frame = namedFrame(page, QStringLiteral("frameDetails"));
    frame->setMinimumSize(0, 0);
    frame->setAutoFillBackground(false);
    frame->setStyleSheet(QStringLiteral("background-color: #FFFFFF"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    auto* column = new QVBoxLayout(frame);
    column->setObjectName(QStringLiteral("verticalLayout_3"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* picture = namedLabel(frame, QStringLiteral("labeTopologyImage"));
    picture->setMinimumSize(labelWidth, 215);
    picture->setFrameShadow(QFrame::Plain);
    column->addWidget(picture);
    layout->addWidget(frame);
    return picture;
}

QPixmap TopologyPicture::compose(const QString& name, bool withVoltageLeads)
{
    // Has to come before the first QImage, which looks its name up in these resources.
    ensureImageResources();
    const QImage wiring(name + QStringLiteral(".png"));
    if (wiring.isNull())
        return QPixmap();
    // A wiring image 200 pixels wide gets a canvas of 201; drawing both layers at x = 1 keeps them
    // aligned and leaves column 0 empty.
    QPixmap canvas(wiring.width() + 1, wiring.height());
    // A new QPixmap has undefined content, so the column that no layer covers must be cleared
    // here.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage(1, 0, wiring);
    if (withVoltageLeads) {
        // A missing overlay leaves the wiring alone.
        const QImage leads(name + QStringLiteral("-V.png"));
        if (!leads.isNull())
            painter.drawImage(1, 0, leads);
    }
    return canvas;
}

void TopologyPicture::show(QLabel* label, uint32_t topology, int32_t region, int studyType, bool breakAtSlashes)
{
    const QString name = nivra_system::topologyImageName(topology, region);
    const QPixmap picture = compose(name, studyType == kova::STUDY_TYPE_ENERGY);
    if (picture.isNull()) {
        QString text = name;
        if (breakAtSlashes)
            text.replace(QLatin1Char('/'), QStringLiteral("/\n"));
        label->setText(text);
    } else {
        // QLabel holds a text or a pixmap, so this also replaces a name shown earlier.
        label->setPixmap(picture);
    }
}

} // namespace nivra_ui
