/*
 * Declares one function that takes borrowed bytes and returns an owning string.
 */
#include "protocol/frame_layout.h"

std::string Konvert(std::string_view bytes);
