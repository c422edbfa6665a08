// The receive screen: title, the bar texts, the RECEIVE MAIL box, the list box with its
// headings and the key legend. The list rows themselves are drawn by load_window.
#pragma once

// Everything but the list rows; draws the key legend first.
void draw_receive_screen();

// Rows 22-24: the keys of the receive screen. The actions call it when they return to the list.
void draw_key_legend();

// F1: the receive help file in the browser, the screen put back afterwards.
void show_receive_help();
