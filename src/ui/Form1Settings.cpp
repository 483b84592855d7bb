#include "ui/Form1.h"

namespace replivo {

void TForm1::ConnectSettingsHandlers() {}

}  // namespace replivo
