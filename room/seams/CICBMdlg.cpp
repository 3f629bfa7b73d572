#include "room/seams/CICBMdlg.h"

#include <string>

CICBMdlg::CICBMdlg() = default;
CICBMdlg::~CICBMdlg() = default;
