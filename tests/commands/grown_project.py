"""A device project with nodes added to its tree.xml, just inside its root node."""
import io
import tarfile

TREE = "content/tree.xml"


def with_tree(project, change):
    """The project archive `project` with its tree.xml's bytes passed through
    `change`; every other member as it was."""
    out = io.BytesIO()
    with tarfile.open(fileobj=io.BytesIO(project)) as src, tarfile.open(fileobj=out, mode="w",
                                                                       format=tarfile.USTAR_FORMAT) as dst:
        for member in src:
            data = src.extractfile(member).read() if member.isfile() else None
            if member.name == TREE:
                data = change(data)
                member.size = len(data)
            dst.addfile(member, io.BytesIO(data) if data is not None else None)
    return out.getvalue()


def with_nodes(project, nodes):
    """The project archive `project` with the XML bytes `nodes` added as the last
    children of its tree's root node."""
    def change(data):
        end = data.rindex(b"</node></tree>")
        return data[:end] + nodes + data[end:]
    return with_tree(project, change)


def first_format(project):
    """The project with its tree.xml in the first format, which had no format attribute."""
    return with_tree(project, lambda data: data.replace(b'<tree format="2">', b"<tree>", 1))
