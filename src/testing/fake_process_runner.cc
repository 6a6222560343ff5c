#include "testing/fake_process_runner.h"
