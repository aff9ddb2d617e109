// The standard output and error of the tools carry the same bytes on every
// system: UTF-8 text with LF line ends, which tests and scripts read.
#pragma once

// Call first in main. On Windows: no CR LF translation, and a console shows
// the UTF-8 as such. Elsewhere the streams are like that already.
void PrepareUtf8Output();
