#pragma once

#include "shared/initsingleton.h"
#include "vantel/readingscreenbase.h"

namespace nivra_ui {

class MeterScreen;
typedef shared::InitSingletonT<MeterScreen> BASE_InitSingletonT_OF_MeterScreen;

// The meter screen; made by the main window on first use.
class MeterScreen : public ReadingScreenBase, public BASE_InitSingletonT_OF_MeterScreen
{
    Q_OBJECT

public:
    MeterScreen();
    ~MeterScreen() override;
};

} // namespace nivra_ui
