// The form building blocks: a page made on first use takes its
// placeholder's place once.
#include "support/guiapplication.h"
#include "widgets/formwidgets.h"
#include "widgets/pageonfirstuse.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using nivra_ui::namedWidget;
using nivra_ui::pageOnFirstUse;

namespace {

TEST(PageOnFirstUse, ThePageTakesThePlaceholdersNameAndLayoutSlotOnce)
{
    nivra_test::ensureGuiApplication();
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(namedWidget(&form, QStringLiteral("above")));
    QWidget* slot = namedWidget(&form, QStringLiteral("widgetPage"));
    layout->addWidget(slot);

    QLabel* page = pageOnFirstUse<QLabel>(slot);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(page, slot);
    EXPECT_EQ(QStringLiteral("widgetPage"), page->objectName());
    EXPECT_EQ(1, layout->indexOf(page));
    EXPECT_EQ(2, layout->count()); // the placeholder is gone
    EXPECT_EQ(1, form.findChildren<QWidget*>(QStringLiteral("widgetPage")).size());
    EXPECT_EQ(page, pageOnFirstUse<QLabel>(slot));

    // Without a parent there is nowhere to put the page.
    auto orphan = std::make_unique<QWidget>();
    QWidget* orphanSlot = orphan.get();
    EXPECT_EQ(nullptr, pageOnFirstUse<QLabel>(orphanSlot));
    EXPECT_EQ(orphan.get(), orphanSlot);
}

} // namespace
