#pragma once

class wxKeyEvent;
class wxMouseEvent;

// The window that receives the canvas's key and wheel events: the canvas shows
// pictures, its owner turns pages.
class ICanvasOwner
{
public:
    virtual ~ICanvasOwner() {}
    virtual void OnKeyDown(wxKeyEvent& event) = 0;
    virtual void OnMouseWheel(wxMouseEvent& event) = 0;
    // The canvas's client area changed size (its picture is fitted anew).
    virtual void OnCanvasResized() {}
    // The canvas painted what it shows.
    virtual void OnCanvasPainted() {}
    // A left click on a page that fits the window, on its right half or left.
    virtual void OnCanvasClick(bool /*rightHalf*/) {}
};
