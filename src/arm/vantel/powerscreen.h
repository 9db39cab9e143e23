#pragma once

#include "shared/initsingleton.h"
#include "vantel/readingscreenbase.h"

namespace nivra_ui {

class PowerScreen;
typedef shared::InitSingletonT<PowerScreen> BASE_InitSingletonT_OF_PowerScreen;

// The power screen; made by the main window on first use.
class PowerScreen : public ReadingScreenBase, public BASE_InitSingletonT_OF_PowerScreen
{
    Q_OBJECT

public:
    PowerScreen();
    ~PowerScreen() override;
};

} // namespace nivra_ui
