/*
 * Compares what the topology page and the configuration diagram draw with the picture files in the
 * resources. Topology and region select a wiring picture, and for an energy study a second picture
 * of the same size, with the leads, is laid over it; the result sits one blank column to the
 * right. The page takes the study from the DSP buffer and draws for its current row, while the
 * diagram is given topology and study by its caller. Where a picture is missing, both show its
 * name as text.
 */
#include "measurementsetuppagefixture.h"

#include "images/imageresources.h"
#include "screens/measurementsetup/measurementsetupconfigdiagram.h"
#include "screens/measurementsetup/measurementsetuppowerpage.h"
#include "support/widgetgrab.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

using nivra_system::topologyImageName;
using nivra_ui::MeasurementSetupConfigDiagram;
using nivra_ui::MeasurementSetupPowerPage;

namespace {

class MeasurementSetupPowerPageTest : public nivra_test::MeasurementSetupPageTest
{
protected:
    // The page and the diagram both have a label with this object name, which must be spelled
    // exactly as here to be found.
    static QLabel* pictureLabel(QWidget* page) { return page->findChild<QLabel*>("labeTopologyImage"); }
    static bool hasPicture(QWidget* page) { return !pictureLabel(page)->pixmap(Qt::ReturnByValue).isNull(); }
    // Shown and loaded pictures are both brought to ARGB32, so that their pixels can be compared
    // directly.
    static QImage shown(QWidget* page)
    {
        return pictureLabel(page)->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QImage resource(const QString& name)
    {
        // The resources have to be registered before a picture can be loaded by its name.
        nivra_ui::ensureImageResources();
        return QImage(name).convertToFormat(QImage::Format_ARGB32);
    }
    // Whether the canvas holds `picture` from its second column on.
    static bool holdsFromSecondColumn(const QImage& canvas, const QImage& picture)
    {
        // The canvas must be at least one column wider than the picture and as high. The match is
        // exact, alpha included, so something drawn over the picture makes the result false.
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (canvas.pixel(x + 1, y) != picture.pixel(x, y))
                    return false;
            }
        }
        return true;
    }
};

TEST_F(MeasurementSetupPowerPageTest, EveryListedTopologyHasBothPicturesInEveryRegion)
{
    nivra_ui::ensureImageResources();
    for (int topology : nivra_system::supportedTopologies()) {
        for (int32_t region = nivra_system::COLOR_SCHEME_USA; region <= nivra_system::COLOR_SCHEME_CHINA; ++region) {
            const QString name = topologyImageName(uint32_t(topology), region);
            EXPECT_TRUE(QFile::exists(name + ".png")) << name.toStdString();
            EXPECT_TRUE(QFile::exists(name + "-V.png")) << name.toStdString();
            // The leads are laid over the wiring pixel by pixel, which needs two pictures of equal
            // size.
            EXPECT_EQ(QImage(name + ".png").size(), QImage(name + "-V.png").size()) << name.toStdString();
        }
    }
    // Topologies 8 and 10 are not in the supported list and have no picture.
    for (uint32_t unlisted : {8u, 10u})
        EXPECT_FALSE(QFile::exists(topologyImageName(unlisted, nivra_system::COLOR_SCHEME_USA) + ".png"));
}

TEST_F(MeasurementSetupPowerPageTest, ListsTheTopologiesInMenuOrder)
{
    MeasurementSetupPowerPage page;
    QListWidget* topologies = list(&page, "listPowerTypes");
    EXPECT_EQ(QSize(480, 215), page.size());
    EXPECT_EQ("Topology:", page.findChild<QLabel*>("label")->text());
    // The rows have an order of their own, and tests below rely on it: row 3 is "3-ɸ Wye" and row
    // 7 "3-ɸ 2 Element Delta", counted from 0.
    EXPECT_EQ(QStringList({"Single Phase", "Single Phase IT", "Split Phase", "3-ɸ Wye", "3-ɸ Wye IT",
                           "3-ɸ Wye balanced", "3-ɸ Delta", "3-ɸ 2 Element Delta", "3-ɸ Delta Open Leg",
                           "3-ɸ High Leg Delta", "3-ɸ Delta balanced"}),
              texts(topologies));
    EXPECT_EQ(nivra_ui::POWER_TYPE_SINGLE_PHASE, page.selectedPowerType());

    page.selectPowerType(nivra_ui::POWER_TYPE_TWO_ELEMENT_DELTA);
    EXPECT_EQ(7, topologies->currentRow());
    EXPECT_EQ(nivra_ui::POWER_TYPE_TWO_ELEMENT_DELTA, page.selectedPowerType());
    // Topologies the menu does not offer mark its first row.
    for (nivra_ui::POWER_TYPE unlisted :
         {nivra_ui::POWER_TYPE_CORNER_GROUNDED, nivra_ui::POWER_TYPE_TWO_HALF_ELEMENT, nivra_ui::POWER_TYPE(13)}) {
        // Moves the cursor off the first row, so that "Single Phase" can come from the unlisted
        // topology alone and not from the round before.
        page.selectPowerType(nivra_ui::POWER_TYPE_WYE);
        page.selectPowerType(unlisted);
        EXPECT_EQ("Single Phase", currentText(topologies)) << unlisted;
    }

    QSignalSpy accepted(&page, &MeasurementSetupPowerPage::itemWasAcceptedByEnter);
    // The keypad's Enter, a different key code from Return.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
    QCoreApplication::sendEvent(topologies, &enter);
    EXPECT_EQ(1, accepted.count());

    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&page, &languageChange);
    EXPECT_EQ(11, topologies->count());
    // The rows come back after a language change, but the picture stays away until one is drawn
    // again.
    EXPECT_FALSE(hasPicture(&page));
}

TEST_F(MeasurementSetupPowerPageTest, PictureOfTheCurrentRowWithTheDspStudysLeads)
{
    // The base name without an extension; ".png" gives the wiring and "-V.png" the leads.
    const QString aron = topologyImageName(nivra_ui::POWER_TYPE_TWO_ELEMENT_DELTA, nivra_system::COLOR_SCHEME_EUROPE);
    const QImage wiring = resource(aron + ".png");
    const QImage leads = resource(aron + "-V.png");
    ASSERT_FALSE(wiring.isNull());
    setRegion(nivra_system::COLOR_SCHEME_EUROPE);

    MeasurementSetupPowerPage page;
    // The page reads the study while it draws, so the buffer is set before the row is selected. A
    // load study shows the wiring without leads.
    setDspStudy(kova::STUDY_TYPE_LOAD);
    page.selectPowerType(nivra_ui::POWER_TYPE_TWO_ELEMENT_DELTA);
    const QImage load = shown(&page);
    // The extra column is the transparent first one, checked below.
    ASSERT_EQ(QSize(wiring.width() + 1, wiring.height()), load.size());
    const nivra_test::WidgetGrab grab(load);
    EXPECT_EQ(0, grab.colourAt(QPoint(0, 0)).alpha());
    EXPECT_TRUE(grab.isBlank(QRect(0, 0, 1, load.height())));
    EXPECT_TRUE(holdsFromSecondColumn(load, wiring));

    setDspStudy(kova::STUDY_TYPE_ENERGY);
    // A new study in the buffer does not redraw anything by itself. As the row stays the same, the
    // page has to be told.
    page.updatePowerTypeListSelectionImage();
    const QImage energy = shown(&page);
    EXPECT_FALSE(holdsFromSecondColumn(energy, wiring));
    // The leads lie over the wiring where they are drawn opaque.
    int leadPixels = 0;
    for (int y = 0; y < leads.height(); ++y) {
        for (int x = 0; x < leads.width(); ++x) {
            // An opaque lead pixel replaces the wiring completely and can be compared exactly. A
            // translucent one would be a mix of both pictures.
            if (qAlpha(leads.pixel(x, y)) == 255) {
                ++leadPixels;
                EXPECT_EQ(leads.pixel(x, y), energy.pixel(x + 1, y));
            }
        }
    }
    // Without opaque pixels the loop above would pass without having compared anything.
    EXPECT_GT(leadPixels, 0);

    // Moving through the list redraws it.
    setDspStudy(kova::STUDY_TYPE_LOAD);
    list(&page, "listPowerTypes")->setCurrentRow(3);
    EXPECT_TRUE(holdsFromSecondColumn(
        shown(&page),
        resource(topologyImageName(nivra_ui::POWER_TYPE_WYE, nivra_system::COLOR_SCHEME_EUROPE) + ".png")));
}

TEST_F(MeasurementSetupPowerPageTest, MissingPictureShowsItsName)
{
    // A region the resources have no pictures for.
    setRegion(nivra_system::COLOR_SCHEME(7));
    MeasurementSetupPowerPage page;
    // Region 7 has no suffix, so the name ends in "Wye_" and no file matches it.
    page.selectPowerType(nivra_ui::POWER_TYPE_WYE);
    EXPECT_FALSE(hasPicture(&page));
    // The page breaks the name after each slash, while the diagram shows it on one line.
    EXPECT_EQ(":/\nimages/\ntopology/\n4719-Wye_", pictureLabel(&page)->text());

    MeasurementSetupConfigDiagram diagram;
    diagram.showConfigDiagram(nivra_ui::POWER_TYPE_WYE, kova::STUDY_TYPE_ENERGY);
    EXPECT_EQ(":/images/topology/4719-Wye_", pictureLabel(&diagram)->text());
}

TEST_F(MeasurementSetupPowerPageTest, DiagramDrawsTheGivenTopologyAndStudy)
{
    MeasurementSetupConfigDiagram diagram;
    EXPECT_EQ(QSize(480, 215), diagram.size());
    EXPECT_EQ("MeasurementSetupConfigDiagram", diagram.objectName());

    // This topology has no picture. The name ends in "_US" from the region of the default
    // instrument configuration.
    diagram.showConfigDiagram(nivra_ui::POWER_TYPE_CORNER_GROUNDED, kova::STUDY_TYPE_ENERGY);
    EXPECT_FALSE(hasPicture(&diagram));
    EXPECT_EQ(":/images/topology/4719-Corner-Grounded_US", pictureLabel(&diagram)->text());

    // The host's working study, whatever the DSP measures now.
    setDspStudy(kova::STUDY_TYPE_LOAD);
    const QString wye = topologyImageName(nivra_ui::POWER_TYPE_WYE, nivra_system::COLOR_SCHEME_USA);
    // The buffer says load study, yet the leads are drawn: the study passed in decides.
    diagram.showConfigDiagram(nivra_ui::POWER_TYPE_WYE, kova::STUDY_TYPE_ENERGY);
    const QImage energy = shown(&diagram);
    EXPECT_EQ(resource(wye + ".png").width() + 1, energy.width());
    EXPECT_FALSE(holdsFromSecondColumn(energy, resource(wye + ".png")));
    diagram.showConfigDiagram(nivra_ui::POWER_TYPE_WYE, kova::STUDY_TYPE_LOAD);
    EXPECT_TRUE(holdsFromSecondColumn(shown(&diagram), resource(wye + ".png")));

    QEvent languageChange(QEvent::LanguageChange);
    // Picture and text are both cleared, so the host has to call showConfigDiagram() again after a
    // language change.
    QCoreApplication::sendEvent(&diagram, &languageChange);
    EXPECT_FALSE(hasPicture(&diagram));
    EXPECT_EQ("", pictureLabel(&diagram)->text());
}

} // namespace
