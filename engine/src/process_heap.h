// How the program's heap is kept while the models load and generate.
#pragma once

// Call once, first thing in main.
void tune_process_heap();
