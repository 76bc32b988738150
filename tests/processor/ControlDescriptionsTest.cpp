// The control descriptions agree with themselves: what the window shows, what
// the value-entry dialog accepts and converts back, and what the saved
// document lists, all derived from one row per control.
#include "ControlDescriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace
{
using sorvane::Control;

std::string nameOf (Control control)
{
    return sorvane::describe (control).name;
}

class ContinuousControl : public ::testing::TestWithParam<Control>
{
};
} // namespace

// Typing the exact (uncut) readout of any grid value lands back on that value:
// the readout's unit conversion and the value entry's are inverses, so
// changing a control's range cannot leave the dialog converting the old way.
TEST_P (ContinuousControl, TypingItsReadoutGivesTheValueBack)
{
    const auto control = GetParam();
    const auto range = sorvane::entryRange (control);

    for (int step = 0; step <= 1000; ++step)
    {
        const float x = 0.001f * (float) step;
        const double typed = std::clamp (sorvane::readoutValue (control, x), range.lowest, range.highest);

        EXPECT_NEAR (sorvane::valueForEntry (control, typed), (double) x, 1e-6) << "step " << step;
    }
}

// The dialog's range runs from the readout at 0 to the readout at 1; only the
// threshold's single-precision 0.01 lies a hair below its -40 dB.
TEST_P (ContinuousControl, EntryRangeRunsFromTheReadoutAtNoneToTheReadoutAtFull)
{
    const auto control = GetParam();
    const auto range = sorvane::entryRange (control);

    EXPECT_NEAR (sorvane::readoutValue (control, 0.0f), range.lowest, 1e-6);
    EXPECT_EQ (sorvane::readoutValue (control, 1.0f), range.highest);
}

INSTANTIATE_TEST_SUITE_P (Every, ContinuousControl,
                          ::testing::Values (Control::input, Control::rms, Control::wide, Control::hp, Control::knee,
                                             Control::ratio, Control::threshold, Control::attack, Control::release,
                                             Control::output, Control::wet),
                          [] (const auto& p)
                          {
                              auto name = nameOf (p.param);
                              name.erase (std::remove_if (name.begin(), name.end(), [] (char c) { return ! std::isalnum ((unsigned char) c); }),
                                          name.end());
                              return name;
                          });

TEST (ControlDescriptions, SavedOrderListsEveryControlOnceWithWetBeforeMSInput)
{
    const auto& order = sorvane::stateOrder();
    const std::set<Control> distinct (order.begin(), order.end());
    EXPECT_EQ (distinct.size(), (size_t) sorvane::numControls);

    // Host order everywhere except the last two.
    for (int index = 0; index < sorvane::numControls - 2; ++index)
        EXPECT_EQ (order[(size_t) index], static_cast<Control> (index));

    EXPECT_EQ (order[14], Control::wet);
    EXPECT_EQ (order[15], Control::msInput);
}
