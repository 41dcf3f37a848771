#include <string_view>

#include "menu/shell/shell.h"

namespace menu::shell {

namespace {
// Programs whose status text shows the number of addresses that UM30 counts.
constexpr std::string_view kAddressProgramsTarmik[] = {
    "PM19", "PM30", "PB35", "PB13", "PH70", "PR62", "PR6L", "PB30", "PB31", "PM3D",
    "PM75", "PM76", "PM36", "PS04", "PM2S", "PD15", "PB32", "PB33", "PR6B", "PS54"};
// The older build does not know PS54.
constexpr std::string_view kAddressProgramsGravil[] = {
    "PM19", "PM30", "PB35", "PB13", "PH70", "PR62", "PR6L", "PB30", "PB31", "PM3D",
    "PM75", "PM76", "PM36", "PS04", "PM2S", "PD15", "PB32", "PB33", "PR6B"};
}  // namespace

const ShellBuild kTarmikBuild{
    .layouts = &records::kTarmikLayouts,
    .updaterOnlyForOtherTypes = false,
    .profileAfterMenuFiles = false,
    .addressCountPrograms = kAddressProgramsTarmik,
};

const ShellBuild kGravilBuild{
    .layouts = &records::kGravilLayouts,
    .updaterOnlyForOtherTypes = true,
    .profileAfterMenuFiles = true,
    .addressCountPrograms = kAddressProgramsGravil,
};

}  // namespace menu::shell
