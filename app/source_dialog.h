#pragma once

namespace fenrik {

// The device list of "入力機器選択": the chosen device is used until the program ends.
void RunSourceDialog();

}  // namespace fenrik
