:name "a\"b"
:name ""
:returns nothing
:
:section x
:global vec3 gTime
:global image2D gX
:param
