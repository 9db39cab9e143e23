#include "screens/loggerview/loggerviewchoices.h"

#include "session/loggingsession.h"

#include <QList>

namespace nivra_ui {

namespace {

using T = LoggerViewTable;

// The choice `page` shows again, none off the result pages.
T::CHOICE choiceOf(int page)
{
    const T::Page* row = T::page(page);
    return row ? row->choice : T::CHOICE_NONE;
}

// The grids show a power factor unsigned; the graph offers both.
int unsignedView(int view)
{
    if (view == T::VIEW_PF_SIGNED)
        return T::VIEW_PF;
    if (view == T::VIEW_DPF_SIGNED)
        return T::VIEW_DPF;
    return view;
}

} // namespace

LoggerViewChoices::LoggerViewChoices() : m_view(T::VIEW_V), m_chosen{}
{
    m_chosen[T::CHOICE_METER] = T::VIEW_V;
    m_chosen[T::CHOICE_POWER_GRID] = T::VIEW_KW;
    m_chosen[T::CHOICE_POWER_GRAPH] = T::VIEW_KW;
    m_chosen[T::CHOICE_ENERGY] = T::VIEW_KWH;
}

void LoggerViewChoices::validate(const session::LoggingSession& active)
{
    QList<int> allowed;
    int meterDefault = T::VIEW_V;
    int powerDefault = T::VIEW_KW;
    int energyDefault = T::VIEW_KWH;
    if (active.isLoadStudyBelowTen()) {
        allowed = {T::VIEW_A, T::VIEW_AUX, T::VIEW_THD_A};
        meterDefault = T::VIEW_A;
        powerDefault = energyDefault = T::VIEW_NONE;
    } else if (active.isLoadStudyFromTen()) {
        allowed = {T::VIEW_A, T::VIEW_HZ, T::VIEW_AUX, T::VIEW_THD_A, T::VIEW_KVA, T::VIEW_KVAH};
        meterDefault = T::VIEW_A;
        powerDefault = T::VIEW_KVA;
        energyDefault = T::VIEW_KVAH;
    } else {
        return;
    }
    const auto check = [&allowed](int& view, int fallback) {
        if (!allowed.contains(view))
            view = fallback;
    };
    check(m_view, meterDefault);
    check(m_chosen[T::CHOICE_METER], meterDefault);
    check(m_chosen[T::CHOICE_POWER_GRID], powerDefault);
    check(m_chosen[T::CHOICE_POWER_GRAPH], powerDefault);
    check(m_chosen[T::CHOICE_ENERGY], energyDefault);
}

void LoggerViewChoices::takeGroupView(int page)
{
    const T::CHOICE choice = choiceOf(page);
    if (choice != T::CHOICE_NONE)
        m_view = m_chosen[choice];
}

int LoggerViewChoices::enter(int page)
{
    takeGroupView(page);
    return T::pageShowing(m_view, page);
}

bool LoggerViewChoices::choose(int view, int page, Next& next)
{
    if (view == m_view || view < 0 || view > T::VIEW_DEMAND)
        return false;
    m_view = view;
    const T::CHOICE choice = choiceOf(page);
    // Off the result pages nothing is refreshed.
    if (choice == T::CHOICE_NONE)
        return false;
    // A view shown on a page of its own leads there; otherwise the page
    // shows it in place.
    const int shows = T::pageShowing(view, page);
    next = {shows != page, shows};
    int& grid = m_chosen[T::CHOICE_POWER_GRID];
    int& graph = m_chosen[T::CHOICE_POWER_GRAPH];
    switch (choice) {
    case T::CHOICE_POWER_GRID:
        // On the power factors' grid the graph keeps a signed power factor
        // of the same kind.
        if (shows == page && T::isPowerFactorView(view)) {
            if (unsignedView(graph) != unsignedView(view))
                graph = unsignedView(view);
        } else {
            graph = view;
        }
        grid = view;
        break;
    case T::CHOICE_POWER_GRAPH:
        // The graph lays out its keys and menu again for the new view.
        graph = view;
        grid = unsignedView(view);
        next = {true, page};
        break;
    default:
        m_chosen[choice] = view;
        break;
    }
    return true;
}

} // namespace nivra_ui
