#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace nivra_tour {

class TourData;

// One picture of the tour: a file name (without ".png"), a caption for the
// index sheet and the widget to draw, made from the tour's data. Every GUI
// piece that is built adds its rows here.
struct TourEntry
{
    QString name;
    QString caption;
    std::function<QWidget*(TourData&)> make;
};

std::vector<TourEntry> tourEntries();

} // namespace nivra_tour
