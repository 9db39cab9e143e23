#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace nivra_ui {

// The memory screen's touch-screen calibration page. Other programs read
// its calibration data: "-1,-1,-1,-1" until a point is taken, then the
// status, the point number and the raw x and y of the last point.
class TouchScreenCalibrationPage : public QWidget
{
    Q_OBJECT

public:
    static const char* const NO_DATA;

    explicit TouchScreenCalibrationPage(QWidget* parent = nullptr);
    ~TouchScreenCalibrationPage() override;

    // The page starts: no point taken yet.
    void start();

    static QString getCalibrationData();
    static void setCalibrationData(int status, int point, int rawX, int rawY);

private:
    QLabel* m_text;
};

} // namespace nivra_ui
