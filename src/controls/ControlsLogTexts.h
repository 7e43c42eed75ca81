/*
 * Apart from the unit name, these are printf-style wide formats, so a caller's arguments must
 * match the placeholders in number, order and type. Each format begins with a string and a number
 * in brackets.
 */
#pragma once
// What the controls write to the log: the fixed texts of the scaling rule (IMVAUtils.cpp), in
// one place.

namespace Controls::LogTexts {

inline constexpr wchar_t kScalingUnitName[] = L"IMVA\\IMVAUtils";
inline constexpr wchar_t kNoParentWindow[] =
    L"[%s::checkForScaling() %d] checkForScaling Failed. Remarks - Invalid Parent Window";
// Takes six arguments: the two in brackets, then screen width and height, then window width and
// height.
inline constexpr wchar_t kInvalidScreenOrWindow[] =
    L"[%s::checkForScaling() %d] checkForScaling Failed. Remarks - Invalid parameters. ScreenWidth "
    L"%d, ScreenHeight %d, WindowWidth %d, WindowHeight %d";
inline constexpr wchar_t kCheckingScaling[] =
    L"[%s::checkForScaling() %d] Checking if scaling is required. Remarks - Current Screen Resolution "
    L"%dx%d, Current Window Size %dx%d";
inline constexpr wchar_t kNoScalingRequired[] =
    L"[%s::checkForScaling() %d] Check for scaling is done. Remarks - No Scaling is Required";
inline constexpr wchar_t kStdException[] = L"[%s %d]>std Exception caught (%S)";
inline constexpr wchar_t kCheckException[] = L"[%s %d]>Def Exception caught";
inline constexpr wchar_t kInvalidScaledSize[] =
    L"[%s::doScaling() %d] doScaling Failed. Remarks - Invalid Parameters. WindowWidth %d, "
    L"WindowHeight %d";
// Same order as kCheckingScaling, screen before window, but the last pair is the scaled size.
inline constexpr wchar_t kScalingRequired[] =
    L"[%s::doScaling() %d] Scaling is required. Remarks - Current Screen Resolution %dx%d, Scaled "
    L"Window Size %dx%d";
inline constexpr wchar_t kScalingDone[] = L"[%s::doScaling() %d] Scaling of window is done Successfully.";
// Differs from kCheckException only in reading "Default" for "Def", which tells the two apart in a
// log.
inline constexpr wchar_t kScalingException[] = L"[%s %d]>Default Exception caught";

}  // namespace Controls::LogTexts
