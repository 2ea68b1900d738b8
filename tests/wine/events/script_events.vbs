' What a script host connects of Quenlow.Display's events: with a prefix
' (WScript.CreateObject) or by WScript.ConnectObject, as the second argument
' says; each step's error and each event heard go to the file named by the
' first. The script waits in a message box, which dispatches messages.
Option Explicit
Dim fso, log, d, d2, n, how
Set fso = CreateObject("Scripting.FileSystemObject")
Set log = fso.CreateTextFile(WScript.Arguments(0), True)
how = WScript.Arguments(1)
On Error Resume Next
If how = "prefix" Then
    Set d = WScript.CreateObject("Quenlow.Display", "ql_")
    log.WriteLine "createobject-prefix err=" & Err.Number & " " & Err.Description
ElseIf how = "connect" Then
    Set d = CreateObject("Quenlow.Display")
    WScript.ConnectObject d, "ql_"
    log.WriteLine "connectobject err=" & Err.Number & " " & Err.Description
End If
Err.Clear
d.Body = "<a href=""qlevents:x"">WWWWWWWWWWWW</a>"
d.DisplayTimeSeconds = 1
n = d.ShowPopup
log.WriteLine "showpopup err=" & Err.Number & " n=" & n
Err.Clear
MsgBox "pumping", 64, "QuenlowPump"
log.WriteLine "end"
log.Close

Sub ql_Shown(p)
    log.WriteLine "shown " & p
End Sub
Sub ql_Closed(p, r)
    log.WriteLine "closed " & p & " " & r
End Sub
