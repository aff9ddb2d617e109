// Unicode to Windows-1250 the way Windows' 8-bit calls convert by default:
// the exact byte where there is one, else Windows' best-fit byte, else '?'.
#pragma once

unsigned char UnicodeToCp1250BestFit(char32_t ch);
