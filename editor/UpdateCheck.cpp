#include "UpdateCheck.h"

namespace sorvane
{
juce::String getUpdateCheckAddress()
{
    return juce::String (SORVANE_UPDATE_SCHEME) + "://" + SORVANE_UPDATE_HOST + "/sorvane_update.php?v=" + "2.5.3";
}

void runUpdateCheck (std::weak_ptr<NewVersionFlag>, juce::String)
{
}

void startUpdateCheck (std::weak_ptr<NewVersionFlag>)
{
}
} // namespace sorvane
