// The program entry: the layer runs theApp.
#include "app.h"

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
    // theApp lives in the program library: naming it here also links it into the program.
    if (AfxGetApp() != &theApp)
        return -1;
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
