#pragma once

#include <cstddef>

namespace nivra_ui {

// The form names of one of a screen's pages: its holder in the page stack
// and the content inside it. Each row names its page, so that a screen's
// page enum may be renumbered without its table going out of step.
struct PageName
{
    int page;
    const char* holder;
    const char* child;
};

// The row of `page`.
template <std::size_t N> constexpr const PageName& pageName(const PageName (&rows)[N], int page)
{
    for (const PageName& row : rows)
        if (row.page == page)
            return row;
    return rows[0];
}

// The row (of names, or any row with its `page`) of `page`, null where no
// row names it.
template <class Row, std::size_t N> constexpr const Row* findPage(const Row (&rows)[N], int page)
{
    for (const Row& row : rows)
        if (row.page == page)
            return &row;
    return nullptr;
}

// Whether `rows` (of names, or any row with its `page`) names each of the
// pages 0 to count - 1 exactly once: for a static_assert beside each table.
template <class Row, std::size_t N> constexpr bool namesEveryPageOnce(const Row (&rows)[N], int count)
{
    if (N != static_cast<std::size_t>(count))
        return false;
    for (int page = 0; page < count; ++page) {
        int seen = 0;
        for (const Row& row : rows)
            seen += row.page == page ? 1 : 0;
        if (seen != 1)
            return false;
    }
    return true;
}

} // namespace nivra_ui
