// The operator window as data: every control, label and the frame with
// their texts, places and tab order. Window systems build the window from
// it; the form takes its design-time texts from it.
#pragma once

#include <string>

#include "components/form_layout.h"

const FormLayout& Form1Layout();
// The design-time text of the named control, in Windows-1250.
std::string DesignText(const char* controlName);
