' Hears what happens to a Quenlow pop-up from VBScript (Windows Script Host).
' Run: cscript //nologo events.vbs   (after: regsvr32 Quenlow.dll)
'
' WScript.CreateObject with a prefix connects the object's events to the
' Subs named prefix & event name. Each event names its pop-up by the number
' ShowPopup returned. The script waits in WScript.Sleep, during which the
' script host dispatches the thread's messages, until the pop-up has
' closed. (Wine's wscript and cscript connect no events: see the README.)
Option Explicit

Dim display, number, ended
Set display = WScript.CreateObject("Quenlow.Display", "display_")

display.Icon = 3
display.Header = "Report ready"
display.Body = "The nightly report is ready. <a href=""https://example.com/report"">Open it</a>"
display.DisplayTimeSeconds = 10
number = display.ShowPopup
ended = False

Do Until ended
    WScript.Sleep 100
Loop

Sub display_Shown(popup)
    WScript.Echo "pop-up " & popup & " is on screen"
End Sub

Sub display_Clicked(popup)
    WScript.Echo "pop-up " & popup & " was clicked"
End Sub

' Setting handled to True keeps the link from being opened.
Sub display_LinkClicked(popup, address, handled)
    WScript.Echo "pop-up " & popup & ": link " & address
    handled = True
End Sub

' reason: 1 display time, 2 close image, 3 a newer pop-up, 4 thread ending
Sub display_Closed(popup, reason)
    WScript.Echo "pop-up " & popup & " closed (" & reason & ")"
    If popup = number Then ended = True
End Sub
