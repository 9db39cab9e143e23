#pragma once

#include <QLayout>
#include <QWidget>

#include <utility>

namespace nivra_ui {

// A form holds a plain placeholder where a page or chart would be costly to
// make before it is first shown. On first use the page takes the
// placeholder's place, name and layout slot, and `slot` points to it from
// then on. Null without a slot or without a parent to put the page into.
// A page that needs more than its parent gets `arguments` before it.
template <class Page, class... Arguments> Page* pageOnFirstUse(QWidget*& slot, Arguments&&... arguments)
{
    if (!slot)
        return nullptr;
    if (auto* page = qobject_cast<Page*>(slot))
        return page;
    QWidget* placeholder = slot;
    QWidget* parent = placeholder->parentWidget();
    if (!parent)
        return nullptr;
    QLayout* layout = parent->layout();
    if (layout)
        layout->removeWidget(placeholder);
    auto* page = new Page(std::forward<Arguments>(arguments)..., parent);
    page->setObjectName(placeholder->objectName());
    slot = page;
    delete placeholder;
    if (layout)
        layout->addWidget(page);
    return page;
}

// As pageOnFirstUse; `wire` gets the page once, right after it is made, so
// that its connections are made once however often the page is asked for.
template <class Page, class Wire, class... Arguments>
Page* wiredPageOnFirstUse(QWidget*& slot, Wire&& wire, Arguments&&... arguments)
{
    const bool made = qobject_cast<Page*>(slot) != nullptr;
    Page* page = pageOnFirstUse<Page>(slot, std::forward<Arguments>(arguments)...);
    if (page && !made)
        wire(page);
    return page;
}

} // namespace nivra_ui
