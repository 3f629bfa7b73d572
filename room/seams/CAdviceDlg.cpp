/*
 * Adds no set-up or clean-up of its own: construction and destruction are defaulted.
 */
#include "room/seams/CAdviceDlg.h"

#include <string>

CAdviceDlg::CAdviceDlg() = default;
CAdviceDlg::~CAdviceDlg() = default;
