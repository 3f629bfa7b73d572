// Marks what libkycom.so exports; everything else of the library is hidden.
#pragma once

#define KYCOM_API __attribute__((visibility("default")))
